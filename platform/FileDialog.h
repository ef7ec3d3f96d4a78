#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tessaryn {

// A file dialog that keeps its texts from one use to the next: what was chosen last is still
// there when it is shown again, and a cancel leaves every text as it was.
class FileDialog {
public:
    enum class Kind { Open, Save };

    virtual ~FileDialog() = default;

    void SetTitle(const QString& title) { title_ = title; }
    void SetFilter(const QString& filter) { filter_ = filter; } // "description|pattern"
    void SetInitialFolder(const QString& folder) { initialFolder_ = folder; }
    // The three texts a command sets before it shows the dialog.
    void Prepare(const QString& title, const QString& filter, const QString& initialFolder) {
        title_ = title;
        filter_ = filter;
        initialFolder_ = initialFolder;
    }

    [[nodiscard]] const QString& Title() const { return title_; }
    [[nodiscard]] const QString& Filter() const { return filter_; }
    [[nodiscard]] const QString& InitialFolder() const { return initialFolder_; }
    [[nodiscard]] const QString& FileName() const { return fileName_; }
    [[nodiscard]] const QString& FileTitle() const { return fileTitle_; }
    // Every file of the last choice, in the order the dialog gave them.
    [[nodiscard]] const QStringList& FileNames() const { return fileNames_; }

    // A name the next dialog shows in its name box, for that one use only.
    void SuggestFileName(const QString& name) { suggestedName_ = name; }
    [[nodiscard]] const QString& SuggestedName() const { return suggestedName_; }

    // Shows the dialog modally; true when the user chose a file, false when the user cancelled.
    // `asking`: the window the user asked in, when that is not the window the dialog belongs to
    // (the main window's dialog used by the database window).
    bool ShowOpen(QWidget* asking = nullptr) { return Show(Kind::Open, asking); }
    bool ShowSave(QWidget* asking = nullptr) { return Show(Kind::Save, asking); }
    // The Open kind, letting the user choose several files at once; the file name and file
    // title then name the first of them.
    bool ShowOpenFiles(QWidget* asking = nullptr);

    // While the dialog is up: the window it is shown over, which the window manager or
    // compositor centres it on; null when no window of the program is shown.
    [[nodiscard]] QWidget* ShownOver() const;

protected:
    // `owner`: the window the dialog belongs to.
    explicit FileDialog(QWidget* owner = nullptr) : owner_(owner) {}

    // Asks the user; returns the chosen path, or an empty text for a cancel.
    virtual QString Choose(Kind kind) = 0;
    // Asks for one or more existing files; an empty list for a cancel. A dialog that can take
    // only one file at a time gives that one.
    virtual QStringList ChooseFiles();

private:
    bool Show(Kind kind, QWidget* asking);
    void Remember(const QStringList& chosen);

    QPointer<QWidget> owner_;
    QPointer<QWidget> asking_;

    QString title_;
    QString filter_;
    QString initialFolder_;
    QString fileName_;
    QString fileTitle_;
    QStringList fileNames_;
    QString suggestedName_;
};

} // namespace tessaryn
