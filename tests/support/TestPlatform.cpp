/*
 * Stands in for the dialogs and message boxes a user would answer. Each request is recorded first
 * and then answered from the front of a queue, so answers must be queued in the order they will be
 * asked for. An empty queue never blocks a test: the request is counted as unexpected and gets a
 * cancel or a No.
 */
#include "support/TestPlatform.h"

#include "platform/WindowServices.h"

namespace tessaryn::test {

QString DialogScript::Next(const DialogRequest& request) {
    const QStringList chosen = NextFiles(request);
    // A cancelled dialog becomes an empty string.
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

QStringList DialogScript::NextFiles(const DialogRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) {
        ++unexpected_;
        return {};
    }
    QStringList answer = answers_.front();
    answers_.pop_front();
    return answer;
}

DialogRequest RequestFor(const FileDialog& dialog, FileDialog::Kind kind, bool severalFiles) {
    return DialogRequest{kind,
                         dialog.Title(),
                         dialog.Filter(),
                         dialog.InitialFolder(),
                         dialog.SuggestedName(),
                         severalFiles,
                         dialog.ShownOver()};
}

QString ScriptedFileDialog::Choose(Kind kind) {
    return script_.Next(RequestFor(*this, kind));
}

QStringList ScriptedFileDialog::ChooseFiles() {
    return script_.NextFiles(RequestFor(*this, Kind::Open, true));
}

MessageBox::Answer ScriptedMessageBox::Show(const QString& text, Buttons buttons, Icon icon,
                                            const QString& title) {
    requests_.push_back(MessageRequest{text, buttons, icon, title, DialogParent(nullptr)});
    // Returns before the queue is touched, so an OK box cannot use up an answer meant for a later
    // question.
    if (buttons == Buttons::Ok) {
        return Answer::Ok;
    }
    if (answers_.empty()) {
        ++unexpected_;
        return Answer::No;
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

Platform TestPlatform::Get() {
    // The factory captures this object and its dialogs refer to the one script, so the
    // TestPlatform must outlive both.
    return Platform{context, messageBox, shell, [this](QWidget* owner) {
                        return std::unique_ptr<FileDialog>(new ScriptedFileDialog(dialogs, owner));
                    }};
}

} // namespace tessaryn::test
