// The shell's settings: the INI settings file, overridden by the command line.
#pragma once

#include <QString>
#include <QStringList>

struct ShellOptions
{
    QString configFile;      //!< settings file read (may not exist)
    QString branch;          //!< processing branch
    bool branchMode = false; //!< session in branch mode
    QString serverHost = QStringLiteral("127.0.0.1");
    int serverPort = 8421;
    QString tokenFile;           //!< file holding the server's bearer token
    int callTimeoutSeconds = 60; //!< longest wait for one remote call
    int maxAnswerMiB = 1024;     //!< largest answer of the server taken
    QString database;            //!< "sqlite:PATH" or a PostgreSQL connection string
    QString productPicture = QStringLiteral("99.99.9999;0;_"); //!< edit mask of product codes
    QString pluginPath;                                        //!< the module to load
    double monthlyRate = 1.0; //!< percent a month: the rate of the screens' present values
    QString screenshot;       //!< PNG to write, then exit; empty: interactive
};

//! The outcome of reading the command line and the settings file.
struct ShellOptionsResult
{
    enum class Action
    {
        Run,
        ShowHelp,
        Fail
    };
    Action action = Action::Run;
    ShellOptions options;
    QString text; //!< the help text, or what is wrong (Portuguese)
};

//! Reads arguments (argv, the program's name first) and the settings file they name, or the
//! default one (~/.config/sup03000/hostshell.ini) when it exists. defaultPlugin is used when
//! neither names a plug-in.
ShellOptionsResult parseShellOptions(const QStringList& arguments, const QString& defaultPlugin);

//! The default settings file.
QString defaultSettingsFile();
