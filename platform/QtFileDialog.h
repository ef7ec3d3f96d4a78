#pragma once

#include "platform/FileDialog.h"

class QWidget;

namespace tessaryn {

// The desktop's file dialog. Each use gets a fresh QFileDialog: one shown again after an accepted
// choice keeps a stale selection of its folder, and then a name typed into it opens that folder
// instead of being accepted. The folder the user last browsed to is kept between uses.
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
    QStringList ChooseFiles() override;

private:
    QStringList Run(Kind kind, bool severalFiles);

    QString lastFolder_;
};

} // namespace tessaryn
