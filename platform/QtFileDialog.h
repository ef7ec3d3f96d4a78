#pragma once

#include "platform/FileDialog.h"

#include <QPointer>

class QFileDialog;
class QWidget;

namespace tessaryn {

// The desktop's file dialog. One QFileDialog lives as long as this object, so the folder the
// user last browsed to is kept between uses as well.
class QtFileDialog final : public FileDialog {
public:
    explicit QtFileDialog(QWidget* parent);
    ~QtFileDialog() override;

    // "description|pattern" as the Qt name filter that shows the description as given. The
    // pattern "*.*" means every file, as users of these databases expect; on Linux it would
    // hide names without a dot.
    [[nodiscard]] static QString NameFilterFor(const QString& filter);

protected:
    QString Choose(Kind kind) override;

private:
    QPointer<QFileDialog> dialog_;
};

} // namespace tessaryn
