// Loads the module at run time by path and calls its C entry points, keeping the module's state
// the way a plug-in manager does: found, loaded, initialised, or failed with the reason.
#pragma once

#include "pkg_sup03000_abi.h"

#include <QLibrary>
#include <QString>

class PluginLoader
{
public:
    enum class State
    {
        NotLoaded,   //!< nothing tried yet
        Found,       //!< the file exists
        Loaded,      //!< mapped, every required entry point resolved
        Initialized, //!< Initialize returned SUP_OK: the launchers may run
        Failed       //!< see errorString()
    };

    //! What a launcher call came to.
    struct LaunchResult
    {
        int code = SUP_FAILED; //!< a TSupResult
        QString message;       //!< why it failed; empty on SUP_OK
        //! The module already showed the failure: the host must not show it again.
        bool alreadyShown() const { return code == SUP_ABORTED; }
        bool ok() const { return code == SUP_OK; }
    };

    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    //! Finds, loads and initialises the module at path; returns true when it is initialised.
    bool load(const QString& path);
    //! Runs the module's Finalize once when it was initialised. The library stays mapped until
    //! the process ends, since objects of the module (meta-objects, texts) may still be referred
    //! to.
    void finalize();

    //! Calls a launcher entry point (IniProc, Cli_sup03001_CriaJustAltCot, ...) by name.
    LaunchResult launch(const char* entryPoint);

    State state() const { return m_state; }
    //! Portuguese name of the state, for the status bar.
    QString stateText() const;
    //! Why the module failed; empty unless the state is Failed.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    bool fail(const QString& reason);

    QLibrary m_library;
    QString m_path;
    QString m_error;
    State m_state = State::NotLoaded;
};
