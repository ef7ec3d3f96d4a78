#include "support/TestPlatform.h"

namespace tessaryn::test {

QString DialogScript::Next(const DialogRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) {
        ++unexpected_;
        return {};
    }
    QString answer = answers_.front();
    answers_.pop_front();
    return answer;
}

QString ScriptedFileDialog::Choose(Kind kind) {
    return script_.Next(DialogRequest{kind, Title(), Filter(), InitialFolder()});
}

MessageBox::Answer ScriptedMessageBox::Show(const QString& text, Buttons buttons, Icon icon,
                                            const QString& title) {
    requests_.push_back(MessageRequest{text, buttons, icon, title});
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
    return Platform{context, messageBox, shell, [this](QWidget*) {
                        return std::unique_ptr<FileDialog>(new ScriptedFileDialog(dialogs));
                    }};
}

} // namespace tessaryn::test
