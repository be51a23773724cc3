// The plug-in's C entry points. Each one runs its C++ routine under a guard so that no exception
// crosses into the host: a failure comes back as a TSupResult with its message.
#include "Cli_sup03000.h"
#include "Cli_sup03001.h"
#include "Cli_sup03002.h"
#include "errorservice.h"
#include "pkg_sup03000_abi.h"
#include "unittable.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <exception>

namespace {

// Copies text as UTF-8 into the caller's buffer, cut at a character boundary to fit.
void writeMessage(char* message, int size, const QString& text)
{
    // A host that wants no text may pass null or a size of zero; the result code alone then tells
    // it the outcome.
    if (!message || size <= 0) {
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    qsizetype length = qMin<qsizetype>(utf8.size(), size - 1);
    // Step back while the byte at the cut is a continuation byte. "não" takes the bytes 6E C3 A3
    // 6F: with size 3 the cut starts at 2, on A3, moves to 1, and only "n" is written.
    while (length > 0 && length < utf8.size() && (utf8[length] & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(message, utf8.constData(), static_cast<size_t>(length));
    message[length] = '\0';
}

template <typename Action> int guarded(char* message, int size, Action action)
{
    // Emptied first, so a successful call leaves an empty message and not the caller's old bytes.
    writeMessage(message, size, QString());
    try {
        action();
        return SUP_OK;
    } catch (const EAbort& e) {
        // Told apart from other failures because this result means the user has already seen the
        // message; the text is copied all the same.
        writeMessage(message, size, QString::fromUtf8(e.what()));
        return SUP_ABORTED;
    } catch (const std::exception& e) {
        writeMessage(message, size, QString::fromUtf8(e.what()));
        return SUP_FAILED;
    } catch (...) {
        writeMessage(message, size,
                     QStringLiteral("Erro inesperado no módulo PKG_SUP03000. A operação foi "
                                    "interrompida."));
        return SUP_FAILED;
    }
}

template <typename Launcher> int launch(char* message, int size, Launcher launcher)
{
    // Checked ahead of guarded, so the launcher is not even started and no screen is created
    // before the units are initialised.
    if (!Package::IsInitialized()) {
        writeMessage(message, size,
                     QStringLiteral("O módulo PKG_SUP03000 não foi inicializado: o programa "
                                    "hospedeiro deve chamar Initialize antes de abrir uma tela."));
        return SUP_NOT_READY;
    }
    return guarded(message, size, launcher);
}

} // namespace

extern "C" {

SUP_PLUGIN_EXPORT int IniProc(char* message, int size)
{
    return launch(message, size, Cli_sup03000::CriaConsListasPr);
}

SUP_PLUGIN_EXPORT int Cli_sup03000_CriaConsListasPr(char* message, int size)
{
    return launch(message, size, Cli_sup03000::CriaConsListasPr);
}

SUP_PLUGIN_EXPORT int Cli_sup03001_CriaJustAltCot(char* message, int size)
{
    return launch(message, size, Cli_sup03001::CriaJustAltCot);
}

SUP_PLUGIN_EXPORT int Cli_sup03002_CriaAltItemCot(char* message, int size)
{
    return launch(message, size, Cli_sup03002::CriaAltItemCot);
}

SUP_PLUGIN_EXPORT int Initialize(char* message, int size)
{
    // Goes straight to guarded: launch would refuse the very call that makes the module ready.
    return guarded(message, size, Package::Initialize);
}

SUP_PLUGIN_EXPORT int Finalize(char* message, int size)
{
    return guarded(message, size, Package::Finalize);
}

SUP_PLUGIN_EXPORT const TSupPackageInfoTable* GetPackageInfoTable(void)
{
    // Points at the module's own constant table, so the host must not free it or use it after
    // unloading the library.
    return &Package::UnitTable();
}

} // extern "C"
