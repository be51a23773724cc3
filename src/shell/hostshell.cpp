#include "hostshell.h"

#include "brimora.h"
#include "consoleuiservice.h"
#include "hostapplication.h"
#include "hostdatabase.h"
#include "mainwindow.h"
#include "pluginloader.h"
#include "tnetconnection.h"
#include "uiservice.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// A problem at start-up: a message box for a person, the standard error for everyone (the
// console service of a run without a person writes there itself).
void report(QWidget* parent, const QString& text, bool interactive)
{
    if (interactive) {
        std::fprintf(stderr, "hostshell: %s\n", text.toLocal8Bit().constData());
    }
    UiService().showMessage(TUiService::MessageKind::Error, parent, text);
}

// The token is read, kept in the session and never written anywhere.
bool readToken(const QString& path, QString& token, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Não foi possível ler o arquivo de token %1: %2")
                    .arg(path, file.errorString());
        return false;
    }
    token = QString::fromUtf8(file.readAll()).trimmed();
    if (token.isEmpty()) {
        error = QStringLiteral("O arquivo de token %1 está vazio.").arg(path);
        return false;
    }
    return true;
}

//! The operator code kept with the changes the user stores: the login name, upper case.
QString operatorCode()
{
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty()) {
            return name.toUpper();
        }
    }
    const passwd* account = getpwuid(getuid());
    return account ? QString::fromLocal8Bit(account->pw_name).toUpper() : QString();
}

bool setUpSession(const ShellOptions& o, QString& error)
{
    Brimora::TSession& session = Brimora::Session();
    session.filiProc = o.branch;
    session.cdOperador = operatorCode();
    session.moduFili = o.branchMode;
    session.productPicture = o.productPicture;
    session.webUrl = o.serverHost;
    session.webPort = o.serverPort;
    session.monthlyRate = o.monthlyRate;
    session.token.clear();
    session.caFile = o.caFile;
    if (!o.caFile.isEmpty() && !QFileInfo(o.caFile).isReadable()) {
        error = QStringLiteral("Não foi possível ler o arquivo de certificados %1.").arg(o.caFile);
        return false;
    }
    session.processingDate = HostDatabase::processingDate;
    TNetLimits limits = TNetConnection::defaultLimits();
    limits.callTimeoutMs = o.callTimeoutSeconds * 1000;
    limits.maxAnswerBytes = static_cast<std::size_t>(o.maxAnswerMiB) << 20;
    TNetConnection::setDefaultLimits(limits);
    return o.tokenFile.isEmpty() || readToken(o.tokenFile, session.token, error);
}

// A screenshot shows the window as it fills the display the screens are laid out for.
constexpr QSize kScreenshotSize{1366, 768};

bool saveScreenshot(QWidget& window, const QString& path, QString& error)
{
    // Let the frame lay out and paint the child windows before it is captured.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    if (!window.grab().save(path, "PNG")) {
        error = QStringLiteral("Não foi possível gravar a imagem %1.").arg(path);
        return false;
    }
    return true;
}

} // namespace

int runHostShell(const ShellOptions& options)
{
    const bool screenshot = !options.screenshot.isEmpty();
    std::unique_ptr<ConsoleUiService> console;
    if (screenshot) {
        console = std::make_unique<ConsoleUiService>();
        SetUiService(console.get());
    }

    QString error;
    if (!setUpSession(options, error)) {
        report(nullptr, error, !screenshot);
        SetUiService(nullptr);
        return kExitBadOptions;
    }
    if (!options.database.isEmpty() && !HostDatabase::open(options.database, &error)) {
        report(nullptr, error + QStringLiteral("\nO programa continua sem o banco de dados."),
               !screenshot);
    }

    THostApplication& host = THostApplication::instance();
    host.installQtTranslations(THostApplication::interfaceLocale());
    // A screenshot neither reads nor changes what the user arranged.
    host.setSettingsFile(screenshot ? QString() : options.configFile);

    int exitCode = kExitOk;
    {
        PluginLoader plugin;
        MainWindow window(plugin);
        host.setMainWindow(&window);
        host.setMdiArea(window.mdiArea());
        if (screenshot) {
            window.resize(kScreenshotSize);
            window.show();
        } else {
            window.showWithin(window.screen()->availableGeometry());
        }

        const bool loaded = plugin.load(options.pluginPath);
        window.updateStatus();
        if (!loaded) {
            report(&window, plugin.errorString(), !screenshot);
        }
        const bool opened = loaded && window.openConsultation();
        if (screenshot) {
            if (!opened) {
                exitCode = kExitScreenshot;
            } else if (!saveScreenshot(window, options.screenshot, error)) {
                report(&window, error, !screenshot);
                exitCode = kExitScreenshot;
            }
        } else {
            exitCode = QApplication::exec();
        }

        // The module's screens go before the module shuts down, and both before the frame.
        host.destroyScreens();
        plugin.finalize();
        host.setMdiArea(nullptr);
        host.setMainWindow(nullptr);
    }
    host.setSettingsFile(QString());
    HostDatabase::close();
    Brimora::Session().token.clear();
    SetUiService(nullptr);
    return exitCode;
}
