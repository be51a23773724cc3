/*
 * Takes the module from a path to a running state and back: it checks the file, maps the library,
 * resolves the required entry points and runs Initialize, then launches screens by name until
 * Finalize. The state decides what may run: launch and finalize call into the module only while it
 * is Initialized, so load has to succeed first. The entry points called here share one form,
 * taking a text buffer with its size and returning a result code, and their text is read as UTF-8.
 */
#include "pluginloader.h"

#include <QFileInfo>
#include <array>

namespace {

constexpr int kMessageSize = 2048;

// Entry points without which the module cannot be used.
constexpr std::array kRequired{"Initialize", "Finalize", "IniProc"};

} // namespace

// Needs no test of its own: finalize does nothing unless the module is Initialized, so an earlier
// explicit call is not repeated.
PluginLoader::~PluginLoader()
{
    finalize();
}

// Returns false so that load can pass it straight on. launch does not use it: a screen that fails
// to open leaves the module Initialized, and other screens can still be started.
bool PluginLoader::fail(const QString& reason)
{
    m_state = State::Failed;
    m_error = reason;
    return false;
}

bool PluginLoader::load(const QString& path)
{
    m_path = path;
    m_error.clear();
    if (!QFileInfo(path).isFile()) {
        return fail(QStringLiteral("Módulo não encontrado: %1. Verifique a opção --plugin ou "
                                   "compile o projeto (scripts/build).")
                        .arg(path));
    }
    m_state = State::Found;

    m_library.setFileName(path);
    if (!m_library.load()) {
        return fail(QStringLiteral("O módulo %1 não pôde ser carregado: %2. Verifique se o arquivo "
                                   "é o módulo desta versão do programa e se as bibliotecas de "
                                   "que ele depende estão instaladas.")
                        .arg(path, m_library.errorString()));
    }
    // Checking the names up front lets load and finalize call Initialize and Finalize later
    // without a null test.
    for (const char* name : kRequired) {
        if (!m_library.resolve(name)) {
            return fail(QStringLiteral("O módulo %1 não oferece o ponto de entrada %2; não é um "
                                       "módulo deste sistema ou é de outra versão.")
                            .arg(path, QString::fromLatin1(name)));
        }
    }
    m_state = State::Loaded;

    auto initialize = reinterpret_cast<TSupEntryPoint>(m_library.resolve("Initialize"));
    // Zero-filled, so an entry point that writes nothing leaves an empty text.
    char message[kMessageSize] = {};
    const int code = initialize(message, kMessageSize);
    if (code != SUP_OK) {
        return fail(QStringLiteral("A inicialização do módulo %1 falhou: %2")
                        .arg(path, QString::fromUtf8(message)));
    }
    m_state = State::Initialized;
    return true;
}

void PluginLoader::finalize()
{
    if (m_state != State::Initialized) {
        return;
    }
    auto finalizeEntry = reinterpret_cast<TSupEntryPoint>(m_library.resolve("Finalize"));
    char message[kMessageSize] = {};
    if (finalizeEntry(message, kMessageSize) != SUP_OK) {
        fail(QStringLiteral("A finalização do módulo falhou: %1").arg(QString::fromUtf8(message)));
        return;
    }
    // Leaving Initialized blocks further launches and a second Finalize, while the library remains
    // mapped.
    m_state = State::Loaded;
}

PluginLoader::LaunchResult PluginLoader::launch(const char* entryPoint)
{
    LaunchResult result;
    if (m_state != State::Initialized) {
        result.code = SUP_NOT_READY;
        result.message = m_error.isEmpty()
                             ? QStringLiteral("O módulo não está carregado.")
                             : QStringLiteral("O módulo não está disponível. %1").arg(m_error);
        return result;
    }
    auto entry = reinterpret_cast<TSupEntryPoint>(m_library.resolve(entryPoint));
    // Entry points beyond the required ones may be absent. The code then keeps its default,
    // SUP_FAILED.
    if (!entry) {
        result.message = QStringLiteral("O módulo %1 não oferece o ponto de entrada %2.")
                             .arg(m_path, QString::fromLatin1(entryPoint));
        return result;
    }
    char message[kMessageSize] = {};
    result.code = entry(message, kMessageSize);
    result.message = QString::fromUtf8(message);
    // A failure without a text still gets one, with the code's number in it.
    if (result.code != SUP_OK && result.message.isEmpty()) {
        result.message = QStringLiteral("A tela não pôde ser aberta (código %1).").arg(result.code);
    }
    return result;
}

QString PluginLoader::stateText() const
{
    switch (m_state) {
    case State::NotLoaded:
        return QStringLiteral("não carregado");
    case State::Found:
        return QStringLiteral("encontrado");
    case State::Loaded:
        return QStringLiteral("carregado");
    case State::Initialized:
        return QStringLiteral("inicializado");
    case State::Failed:
        return QStringLiteral("falhou");
    }
    return {};
}
