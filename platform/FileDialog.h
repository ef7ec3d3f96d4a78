#pragma once

#include <QString>
#include <QStringList>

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
    bool ShowOpen() { return Show(Kind::Open); }
    bool ShowSave() { return Show(Kind::Save); }
    // The Open kind, letting the user choose several files at once; the file name and file
    // title then name the first of them.
    bool ShowOpenFiles();

protected:
    FileDialog() = default;

    // Asks the user; returns the chosen path, or an empty text for a cancel.
    virtual QString Choose(Kind kind) = 0;
    // Asks for one or more existing files; an empty list for a cancel. A dialog that can take
    // only one file at a time gives that one.
    virtual QStringList ChooseFiles();

private:
    bool Show(Kind kind);
    void Remember(const QStringList& chosen);

    QString title_;
    QString filter_;
    QString initialFolder_;
    QString fileName_;
    QString fileTitle_;
    QStringList fileNames_;
    QString suggestedName_;
};

} // namespace tessaryn
