#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace tessaryn {

class FileDialog;
class MessageBox;
class ProgramContext;
class Shell;

// The services the windows are handed; the program passes the real ones, tests scripted ones.
struct Platform {
    ProgramContext& context;
    MessageBox& messageBox;
    Shell& shell;
    std::function<std::unique_ptr<FileDialog>(QWidget* parent)> makeFileDialog;
};

} // namespace tessaryn
