// The user's session (unit Brimora): processing branch, branch mode, processing dates, code
// pictures and the application server's address. The shell fills it at start-up; screens read it.
#pragma once

#include "datetime.h"
#include "hostexport.h"

#include <QString>
#include <functional>

namespace Brimora {

//! Kinds of edit-mask pictures of the database; the first one is the product code.
enum class TPictType
{
    Produto = 0
};

struct TSession
{
    QString filiProc;       //!< code of the processing branch
    QString cdOperador;     //!< operator code of the user, kept with the changes he stores
    bool moduFili = false;  //!< branch mode: the screens work for the processing branch alone
    QString productPicture; //!< edit mask of product codes (DBPict of TPictType::Produto)
    QString webUrl = QStringLiteral("127.0.0.1");
    int webPort = 8421;
    QString token;            //!< bearer token of the application server; never logged or shown
    QString caFile;           //!< CA certificates trusted for https://; empty: the system's
    double monthlyRate = 1.0; //!< percent a month at which the screens discount payment terms
    //! Processing date of a branch, read from the host database by the shell. Raises a
    //! platform::EPlatformError when the branch has none.
    std::function<platform::TDateTime(const QString& branch)> processingDate;
};

//! The process-wide session; the shell (or a test) sets it up before any screen is created.
HOST_EXPORT TSession& Session();

HOST_EXPORT QString FiliProc();
HOST_EXPORT bool ModuFili();
HOST_EXPORT platform::TDateTime DataProc(const QString& branch);
HOST_EXPORT QString DBPict(TPictType kind);
HOST_EXPORT QString WebURL();
HOST_EXPORT int WebPort();

} // namespace Brimora
