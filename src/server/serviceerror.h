// The failures a request can end with. Each carries the HTTP status, a stable machine code and a
// message in Portuguese that the client's result check shows to the buyer as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace server {

class ServiceError : public std::runtime_error
{
public:
    ServiceError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), m_status(status), m_code(std::move(code))
    {
    }

    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    //! What the access log adds to the request's line (the buyer's message stays plain).
    const std::string& logDetail() const { return m_logDetail; }
    void setLogDetail(std::string detail) { m_logDetail = std::move(detail); }
    //! Members the error object carries beside code and message, as JSON ("\"stored\":1.5").
    const std::string& errorFields() const { return m_errorFields; }
    void setErrorFields(std::string fields) { m_errorFields = std::move(fields); }

private:
    int m_status;
    std::string m_code;
    std::string m_logDetail;
    std::string m_errorFields;
};

//! 400: the request or one of its arguments is not acceptable.
inline ServiceError BadRequest(std::string code, const std::string& message)
{
    return ServiceError(400, std::move(code), message);
}

//! The database did not answer (gone, locked beyond the busy timeout, timed out): 503.
class StorageUnavailable : public ServiceError
{
public:
    explicit StorageUnavailable(const std::string& detail)
        : ServiceError(503, "ARMAZENAMENTO_INDISPONIVEL",
                       "Banco de dados indisponível. Tente novamente em instantes.")
    {
        // The engine's own words (SQL, relation names) are for the log, not for the buyer.
        setLogDetail("banco=" + detail);
    }
};

//! The database is held by another session or program (a lock, a busy file): 503 to a caller
//! as any unavailability, and, at start-up, worth waiting for rather than ending.
class StorageBusy : public StorageUnavailable
{
public:
    using StorageUnavailable::StorageUnavailable;
};

//! A database fault that is not about availability (constraint, bad SQL): 500.
class StorageFault : public ServiceError
{
public:
    explicit StorageFault(const std::string& detail)
        : ServiceError(500, "ERRO_BANCO",
                       "Erro no banco de dados. Tente novamente; se o erro continuar, avise o "
                       "suporte do sistema.")
    {
        setLogDetail("banco=" + detail);
    }
};

} // namespace server
