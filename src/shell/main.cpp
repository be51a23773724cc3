// hostshell: reads the options, refuses to start without a display, then runs the shell.
#include "columnstore.h"
#include "hostshell.h"
#include "shelloptions.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// Beside the executable's folder: build/bin/hostshell loads build/lib/libPKG_SUP03000.so.
QString defaultPluginPath()
{
    // On Linux this link points at the running binary, so the folder found does not depend on the
    // current directory or on how the program was called.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/libPKG_SUP03000.so"))
        .absoluteFilePath();
}

// A set QT_QPA_PLATFORM counts as a display, because Qt then starts the platform named there; with
// "offscreen" neither DISPLAY nor WAYLAND_DISPLAY is needed.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char* argv[])
{
    platform::ReturnLargeBuffersOnFree();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // Parsing works on plain strings and comes before QApplication, so --help and option errors
    // are answered even on a machine without a display.
    const ShellOptionsResult parsed = parseShellOptions(arguments, defaultPluginPath());
    switch (parsed.action) {
    case ShellOptionsResult::Action::ShowHelp:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return kExitOk;
    case ShellOptionsResult::Action::Fail:
        std::fprintf(stderr, "hostshell: %s\n", parsed.text.toLocal8Bit().constData());
        return kExitBadOptions;
    case ShellOptionsResult::Action::Run:
        break;
    }

    // This has to happen before QApplication is constructed, which is when Qt reads the variable.
    // It replaces a value the user had set.
    if (!parsed.options.screenshot.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!hasDisplay()) {
        std::fputs("hostshell: nenhuma tela gráfica encontrada (DISPLAY e WAYLAND_DISPLAY "
                   "estão vazios).\n"
                   "Execute numa tela virtual:   xvfb-run -a build/bin/hostshell [opções]\n"
                   "ou grave a tela numa imagem: build/bin/hostshell --screenshot tela.png "
                   "[opções]\n",
                   stderr);
        return kExitNoDisplay;
    }

    // Qt ends the process by itself when it finds no usable display, hence the check above with
    // its own text and exit code.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hostshell"));
    QApplication::setOrganizationName(QStringLiteral("sup03000"));
    return runHostShell(parsed.options);
}
