// Failures of the application server as the screens see them.
#pragma once

#include "errors.h"
#include "hostexport.h"

#include <string>

//! The server answered with an error; what() is the server's own message.
class HOST_EXPORT ERemoteError : public platform::EPlatformError
{
public:
    ERemoteError(std::string code, const std::string& message)
        : platform::EPlatformError(message), m_code(std::move(code))
    {
    }
    //! The server's error code ("bad_request", "unauthorized", ...).
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

//! The server could not be reached, or did not answer in time; what() tells the user what to do.
class HOST_EXPORT ENetError : public platform::EPlatformError
{
public:
    using platform::EPlatformError::EPlatformError;
};

//! The user cancelled the call while waiting for the server.
class HOST_EXPORT ECallCancelled : public ENetError
{
public:
    using ENetError::ENetError;
};
