#pragma once

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/ProgramContext.h"
#include "platform/Shell.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <string>
#include <vector>

namespace tessaryn::test {

// What a file dialog was asked to show.
struct DialogRequest {
    FileDialog::Kind kind;
    QString title;
    QString filter;
    QString initialFolder;
    QString suggestedName;
    bool severalFiles = false;   // the Open kind that takes several files at once
    QPointer<QWidget> shownOver; // the window the dialog came up over
};

// What `dialog` is about to show.
[[nodiscard]] DialogRequest RequestFor(const FileDialog& dialog, FileDialog::Kind kind,
                                       bool severalFiles = false);

// The answers the file dialogs give, in order, and what they were asked. Every dialog the
// windows create draws from the same script, so a test reads like the user's session.
class DialogScript {
public:
    void QueueChoice(const QString& path) { answers_.push_back({path}); }
    // Several files chosen in one dialog; a dialog for one file takes the first.
    void QueueChoices(const QStringList& paths) { answers_.push_back(paths); }
    // A cancelled dialog gives back no path.
    void QueueCancel() { answers_.emplace_back(); }

    [[nodiscard]] const std::vector<DialogRequest>& Requests() const { return requests_; }
    [[nodiscard]] bool AllAnswersUsed() const { return answers_.empty(); }
    // Dialogs shown with no answer queued; they were cancelled.
    [[nodiscard]] int Unexpected() const { return unexpected_; }

    QString Next(const DialogRequest& request);
    QStringList NextFiles(const DialogRequest& request);

private:
    std::deque<QStringList> answers_;
    std::vector<DialogRequest> requests_;
    int unexpected_ = 0;
};

class ScriptedFileDialog final : public FileDialog {
public:
    explicit ScriptedFileDialog(DialogScript& script, QWidget* owner = nullptr)
        : FileDialog(owner), script_(script) {}

protected:
    QString Choose(Kind kind) override;
    QStringList ChooseFiles() override;

private:
    DialogScript& script_;
};

struct MessageRequest {
    QString text;
    MessageBox::Buttons buttons;
    MessageBox::Icon icon;
    QString title;
    QPointer<QWidget> shownOver; // the window the box came up over, as the real box takes it
};

// OK boxes need no queued answer; Yes/No boxes take the next one (No when none is queued).
class ScriptedMessageBox final : public MessageBox {
public:
    void QueueAnswer(Answer answer) { answers_.push_back(answer); }
    Answer Show(const QString& text, Buttons buttons, Icon icon, const QString& title) override;

    [[nodiscard]] const std::vector<MessageRequest>& Requests() const { return requests_; }
    [[nodiscard]] bool AllAnswersUsed() const { return answers_.empty(); }
    [[nodiscard]] int Unexpected() const { return unexpected_; }

private:
    std::deque<Answer> answers_;
    std::vector<MessageRequest> requests_;
    int unexpected_ = 0;
};

// Answers at once: success, or, when told to refuse, that no program was found.
class RecordingShell final : public Shell {
public:
    void OpenWithAssociatedProgram(const std::string& path, Outcome outcome) override {
        opened.push_back(path);
        if (accept) {
            outcome(Result<void>());
        } else {
            outcome(FileError{path, std::make_error_code(std::errc::no_such_process),
                              "No program to open it with was found"});
        }
    }

    void ShowInFolder(const std::string& path, Outcome outcome) override {
        shownInFolder.push_back(path);
        outcome(Result<void>());
    }

    std::vector<std::string> opened;
    std::vector<std::string> shownInFolder;
    bool accept = true;
};

class FakeProgramContext final : public ProgramContext {
public:
    [[nodiscard]] std::string CommandLineText() const override { return commandLine; }
    [[nodiscard]] std::string ReportedApplicationFolder() const override { return folder; }
    [[nodiscard]] std::string UserStateFolder() const override { return stateFolder; }
    [[nodiscard]] std::string ReportedDatabaseFolder() const override { return databaseFolder; }

    std::string commandLine;
    std::string folder;
    // Empty unless a test asks for one: no run of a test keeps anything in the real home.
    std::string stateFolder;
    std::string databaseFolder; // empty: the application folder's Databases
};

// Everything a window needs, scripted.
struct TestPlatform {
    FakeProgramContext context;
    ScriptedMessageBox messageBox;
    RecordingShell shell;
    DialogScript dialogs;

    [[nodiscard]] Platform Get();
};

} // namespace tessaryn::test
