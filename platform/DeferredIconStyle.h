#pragma once

#include <QProxyStyle>

namespace tessaryn {

// The program's style: the desktop's own, except that the menu bar's extension button gets its
// icon only when first drawn. Every menu bar makes that button, and its icon (four pictures,
// with every image plug-in loaded to read them) took the database window's menu bar a
// millisecond and a half before the first paint, for a button shown only when the menus do
// not fit.
class DeferredIconStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tessaryn
