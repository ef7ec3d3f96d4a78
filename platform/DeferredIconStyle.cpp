#include "platform/DeferredIconStyle.h"

#include "platform/DeferredIconEngine.h"

#include <QPointer>
#include <QWidget>

namespace tessaryn {

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    if (standardIcon != SP_ToolBarHorizontalExtensionButton || option != nullptr) {
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
    // The widget is only looked at, and may be gone by the time the icon is first drawn.
    auto build = [style = QPointer<QStyle>(baseStyle()),
                  widget = QPointer<QWidget>(const_cast<QWidget*>(widget))] {
        return style ? style->standardIcon(SP_ToolBarHorizontalExtensionButton, nullptr, widget)
                     : QIcon();
    };
    return QIcon(new DeferredIconEngine(std::move(build), false));
}

} // namespace tessaryn
