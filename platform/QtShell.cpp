// GIO's headers name struct members "signals", which Qt defines as a keyword: GIO comes first.
#ifdef TESSARYN_HAVE_GIO
#include <gio/gio.h>
#endif

#include "platform/QtShell.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QLibrary>
#include <QProcess>

#include <system_error>
#include <utility>

namespace tessaryn {

namespace {

// One line of a launcher's own words, without a final full stop: the failure message adds its
// own.
std::string Reason(QByteArray text) {
    text = text.trimmed();
    if (const qsizetype end = text.lastIndexOf('\n'); end >= 0) {
        text = text.mid(end + 1).trimmed();
    }
    while (text.endsWith('.')) {
        text.chop(1);
    }
    return text.left(300).toStdString();
}

FileError LaunchFailure(const std::string& path, std::errc code, std::string reason) {
    return FileError{path, std::make_error_code(code), std::move(reason)};
}

// Delivers an answer from the event loop, never from inside the request, and only while the
// shell that was asked still exists.
void Deliver(const std::weak_ptr<int>& alive, Shell::Outcome outcome, Result<void> result) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, outcome = std::move(outcome), result = std::move(result)] {
            if (!alive.expired()) {
                outcome(result);
            }
        },
        Qt::QueuedConnection);
}

#ifdef TESSARYN_HAVE_GIO
// GIO is loaded when it is first asked for, not linked: linked, it and the libraries it pulls
// in took about 2 ms of every start before main, for a launcher most runs never use.
struct GioFunctions {
    decltype(&g_app_info_launch_default_for_uri_async) launch = nullptr;
    decltype(&g_app_info_launch_default_for_uri_finish) finish = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&g_app_launch_context_new) newContext = nullptr;
    decltype(&g_app_launch_context_setenv) setContextVariable = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

template <typename Function> Function ResolveGio(const char* symbol) {
    // The library stays loaded until the program ends.
    return reinterpret_cast<Function>(QLibrary::resolve(QStringLiteral("gio-2.0"), 0, symbol));
}

// Null when the library or one of its functions could not be found.
const GioFunctions* Gio() {
    static const GioFunctions functions{
        ResolveGio<decltype(GioFunctions::launch)>("g_app_info_launch_default_for_uri_async"),
        ResolveGio<decltype(GioFunctions::finish)>("g_app_info_launch_default_for_uri_finish"),
        ResolveGio<decltype(GioFunctions::ioErrorQuark)>("g_io_error_quark"),
        ResolveGio<decltype(GioFunctions::newContext)>("g_app_launch_context_new"),
        ResolveGio<decltype(GioFunctions::setContextVariable)>("g_app_launch_context_setenv"),
        // GObject's own, found through GIO, which depends on it.
        ResolveGio<decltype(GioFunctions::unref)>("g_object_unref")};
    const bool complete = functions.launch != nullptr && functions.finish != nullptr &&
                          functions.ioErrorQuark != nullptr && functions.newContext != nullptr &&
                          functions.setContextVariable != nullptr && functions.unref != nullptr;
    return complete ? &functions : nullptr;
}

struct GioRequest {
    std::string path;
    Shell::Outcome outcome;
    std::weak_ptr<int> alive;
};

void GioLaunchFinished(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<GioRequest> request(static_cast<GioRequest*>(data));
    GError* error = nullptr;
    const bool launched = Gio()->finish(result, &error) != FALSE;
    Result<void> answer;
    if (!launched) {
        const bool missing =
            error != nullptr && g_error_matches(error, Gio()->ioErrorQuark(), G_IO_ERROR_NOT_FOUND);
        answer = LaunchFailure(
            request->path,
            missing ? std::errc::no_such_file_or_directory : std::errc::operation_not_supported,
            error != nullptr ? Reason(error->message) : "The desktop could not open it");
    }
    g_clear_error(&error);
    Deliver(request->alive, std::move(request->outcome), std::move(answer));
}
#endif

// GIO answers through GLib's main context, which only a GLib event dispatcher runs.
bool EventLoopRunsGlib() {
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

// The time of the latest click or key press anywhere in the application. On X11, Qt stamps
// input events with the X server's own time, the time the startup notification protocol wants.
class UserTimeWatch final : public QObject {
public:
    static unsigned long Latest() { return latest_.loadRelaxed(); }

    // Watches the running application from the first call on.
    static void Start() {
        static UserTimeWatch* const watch = [] {
            auto* created = new UserTimeWatch;
            QCoreApplication::instance()->installEventFilter(created);
            QObject::connect(QCoreApplication::instance(), &QObject::destroyed, created,
                             [created] { delete created; });
            return created;
        }();
        (void)watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            latest_.storeRelaxed(static_cast<const QInputEvent*>(event)->timestamp());
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static inline QAtomicInteger<quint64> latest_{0};
};

} // namespace

QtShell::QtShell(Launcher launcher, StartupIdSource startupId)
    : launcher_(launcher), startupId_(std::move(startupId)) {
    if (QCoreApplication::instance() != nullptr) {
        UserTimeWatch::Start();
    }
}

QByteArray QtShell::StartupId(const QString& platformName, unsigned long userTime, qint64 processId,
                              int sequence) {
    if (platformName != QLatin1String("xcb") || userTime == 0) {
        return {};
    }
    return "tessaryn-" + QByteArray::number(processId) + '-' + QByteArray::number(sequence) +
           "_TIME" + QByteArray::number(static_cast<quint64>(userTime));
}

QByteArray QtShell::NextStartupId() {
    static QAtomicInt sequence{0};
    return StartupId(QGuiApplication::platformName(), UserTimeWatch::Latest(),
                     QCoreApplication::applicationPid(), ++sequence);
}

QtShell::~QtShell() = default;

bool QtShell::HasGio() {
#ifdef TESSARYN_HAVE_GIO
    return Gio() != nullptr;
#else
    return false;
#endif
}

QByteArray QtShell::FileUrl(const std::string& path) {
    // The URL is made from the path's own bytes: a name that is not UTF-8 (an entry from a list
    // made on Windows) reaches the launcher as the same bytes, where a QString would have
    // replaced them and named another file.
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

void QtShell::OpenWithAssociatedProgram(const std::string& path, Outcome outcome) {
    Launcher launcher = launcher_;
    if (launcher == Launcher::Automatic) {
        launcher = HasGio() && EventLoopRunsGlib() ? Launcher::Gio : Launcher::XdgOpen;
    }
    const QByteArray startupId = startupId_ ? startupId_() : QByteArray();
    if (launcher == Launcher::Gio) {
        OpenWithGio(path, startupId, std::move(outcome));
    } else {
        OpenWithXdgOpen(path, startupId, std::move(outcome));
    }
}

std::string QtShell::FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

void QtShell::ShowInFolder(const std::string& path, Outcome outcome) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenWithAssociatedProgram(FolderOf(path), std::move(outcome));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The URIs, and the startup notification id that lets the file manager's window take the
    // focus (empty where there is none).
    const QByteArray startupId = startupId_ ? startupId_() : QByteArray();
    call << QStringList{QString::fromLatin1(FileUrl(path))} << QString::fromLatin1(startupId);
    // A file manager started by the bus for this call takes a moment; one that has not answered
    // by then is taken to be missing.
    constexpr int kAnswerMs = 5000;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs));
    const std::weak_ptr<int> alive = alive_;
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [this, alive, path, outcome = std::move(outcome)](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (alive.expired()) {
                return;
            }
            if (done->isError()) {
                OpenWithAssociatedProgram(FolderOf(path), outcome);
                return;
            }
            Deliver(alive, outcome, Result<void>());
        });
}

void QtShell::OpenWithGio(const std::string& path, const QByteArray& startupId, Outcome outcome) {
#ifdef TESSARYN_HAVE_GIO
    if (const GioFunctions* gio = Gio()) {
        auto* request = new GioRequest{path, std::move(outcome), alive_};
        // A plain launch context makes no id of its own; the one given reaches the program
        // through its environment. The launch keeps its own reference while it runs.
        GAppLaunchContext* context = gio->newContext();
        if (!startupId.isEmpty()) {
            gio->setContextVariable(context, "DESKTOP_STARTUP_ID", startupId.constData());
        }
        gio->launch(FileUrl(path).constData(), context, nullptr, GioLaunchFinished, request);
        gio->unref(context);
        return;
    }
    Deliver(alive_, std::move(outcome),
            LaunchFailure(path, std::errc::operation_not_supported,
                          "GIO's library could not be loaded"));
#else
    (void)startupId;
    Deliver(alive_, std::move(outcome),
            LaunchFailure(path, std::errc::operation_not_supported,
                          "This build of Tessaryn has no GIO launcher"));
#endif
}

void QtShell::OpenWithXdgOpen(const std::string& path, const QByteArray& startupId,
                              Outcome outcome) {
    // Not parented to the shell: the process object goes when xdg-open ends, and a program that
    // xdg-open still runs in its place is not killed when the window closes.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    // Plain ASCII: every byte that is not is percent-encoded.
    process->setArguments({QString::fromLatin1(FileUrl(path))});
    if (!startupId.isEmpty()) {
        // xdg-open hands its environment on to the program it starts.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
        process->setProcessEnvironment(environment);
    }
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto said = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
        said->append(process->readAllStandardError());
        // Only its last words are kept: a program run in xdg-open's place may say a lot.
        if (said->size() > 4096) {
            *said = said->right(4096);
        }
    });
    const std::weak_ptr<int> alive = alive_;
    auto done = std::make_shared<Outcome>(std::move(outcome));
    QObject::connect(
        process, &QProcess::finished, process,
        [process, said, alive, done, path](int code, QProcess::ExitStatus status) {
            said->append(process->readAllStandardError());
            Result<void> answer;
            if (status != QProcess::NormalExit) {
                answer =
                    LaunchFailure(path, std::errc::interrupted, "xdg-open was ended by a signal");
            } else if (code != 0) {
                const std::string words = Reason(*said);
                answer = LaunchFailure(path, std::errc::operation_not_supported,
                                       (words.empty() ? std::string("xdg-open failed") : words) +
                                           " (xdg-open exit status " + std::to_string(code) + ")");
            }
            Deliver(alive, std::move(*done), std::move(answer));
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, alive, done, path](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) {
                             return;
                         }
                         Deliver(alive, std::move(*done),
                                 LaunchFailure(path, std::errc::no_such_file_or_directory,
                                               "xdg-open could not be started: " +
                                                   process->errorString().toStdString()));
                         process->deleteLater();
                     });
    process->start();
}

} // namespace tessaryn
