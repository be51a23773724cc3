/*
 * Answers the screens' questions from one process-wide session object, reading its fields anew on
 * each call, so later changes show at once. The processing date alone comes from a callback, which
 * must be set before DataProc is called.
 */
#include "brimora.h"

#include "errors.h"

namespace Brimora {

TSession& Session()
{
    static TSession session;
    return session;
}

QString FiliProc()
{
    return Session().filiProc;
}

bool ModuFili()
{
    return Session().moduFili;
}

platform::TDateTime DataProc(const QString& branch)
{
    // Calling an empty std::function would raise std::bad_function_call, which tells the user
    // nothing.
    if (!Session().processingDate) {
        throw platform::EPlatformError("Data de processamento indisponível: a sessão não tem "
                                       "conexão com o banco de dados. Abra o programa com o "
                                       "banco de dados do hospedeiro.");
    }
    return Session().processingDate(branch);
}

QString DBPict(TPictType kind)
{
    switch (kind) {
    case TPictType::Produto:
        return Session().productPicture;
    }
    return {};
}

QString WebURL()
{
    return Session().webUrl;
}

int WebPort()
{
    return Session().webPort;
}

} // namespace Brimora
