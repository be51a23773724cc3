/*
 * Turns the command line and the INI file into a single result: options to run with, a help text
 * or an error. The command line is parsed first because --config decides which file is read, but
 * its values are applied after the file's. Branch mode, server address and monthly rate are
 * gathered as text and checked once at the end, so a bad value in the file does no harm when an
 * option replaces it. The call timeout and the answer size have no option and are checked as they
 * are read.
 */
#include "shelloptions.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// "HOST:PORT" with a port of 1 to 65535.
bool parseServer(const QString& text, QString& host, int& port)
{
    // The last colon splits the text, so "[::1]:8421" gives the host "[::1]" and the port 8421. A
    // missing colon gives -1 and a leading one 0; both are refused, as the host would be empty.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0) {
        return false;
    }
    bool ok = false;
    // Nothing after the colon, as in "host:", is no number and is refused too.
    const int value = text.mid(colon + 1).toInt(&ok);
    if (!ok || value < 1 || value > 65535) {
        return false;
    }
    // The outputs are written only after every check has passed, so a refused text leaves the
    // caller's values as they were.
    host = text.left(colon);
    port = value;
    return true;
}

// Takes English and Portuguese words, ignoring case and surrounding blanks, so " Sim " switches
// on. An unknown word returns false and leaves value alone.
bool parseSwitch(const QString& text, bool& value)
{
    const QString t = text.trimmed().toLower();
    if (t == u"on" || t == u"true" || t == u"1" || t == u"sim") {
        value = true;
        return true;
    }
    if (t == u"off" || t == u"false" || t == u"0" || t == u"não" || t == u"nao") {
        value = false;
        return true;
    }
    return false;
}

//! A whole number of the settings file within [low, high]; an absent key keeps value.
bool parseBounded(const QVariant& setting, int low, int high, int& value)
{
    // Absent and empty differ: a key that is present with nothing after the equals sign is valid
    // here, then fails as a number and is reported.
    if (!setting.isValid()) {
        return true;
    }
    bool ok = false;
    // Goes through text because an INI file holds text. A number too large for an int fails here,
    // before the range is looked at.
    const int number = setting.toString().trimmed().toInt(&ok);
    if (!ok || number < low || number > high) {
        return false;
    }
    value = number;
    return true;
}

ShellOptionsResult failure(const QString& text)
{
    ShellOptionsResult result;
    result.action = ShellOptionsResult::Action::Fail;
    result.text = text;
    return result;
}

} // namespace

QString defaultSettingsFile()
{
    // The generic location does not contain the application's name, which main sets only after the
    // options have been parsed.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sup03000/hostshell.ini");
}

ShellOptionsResult parseShellOptions(const QStringList& arguments, const QString& defaultPlugin)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Programa hospedeiro do módulo de suprimentos PKG_SUP03000: janela "
                       "principal, sessão do usuário e carga do módulo."));
    // Declared by hand instead of with the parser's built-in help option, so that its description
    // is in Portuguese.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda e termina."));
    // The third argument names the value and thereby makes the option take one; --help is the one
    // option here without it.
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Arquivo de configurações (padrão: %1).").arg(defaultSettingsFile()),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption branch(QStringLiteral("branch"),
                                    QStringLiteral("Filial de processamento (código)."),
                                    QStringLiteral("FILIAL"));
    const QCommandLineOption branchMode(
        QStringLiteral("branch-mode"),
        QStringLiteral("Modo filial: on (a tela trabalha só com a filial de processamento) "
                       "ou off (padrão)."),
        QStringLiteral("on|off"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Endereço do servidor de aplicação (padrão: 127.0.0.1:8421)."),
        QStringLiteral("HOST:PORTA"));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"),
        QStringLiteral("Arquivo com o token de acesso ao servidor de aplicação (o token nunca é "
                       "mostrado)."),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("Banco de dados do hospedeiro: sqlite:CAMINHO ou uma string de conexão "
                       "PostgreSQL (\"host=... dbname=...\" ou postgresql://...)."),
        QStringLiteral("BANCO"));
    const QCommandLineOption picture(
        QStringLiteral("product-picture"),
        QStringLiteral("Máscara de edição do código de produto (padrão: \"99.99.9999;0;_\")."),
        QStringLiteral("MASCARA"));
    const QCommandLineOption plugin(
        QStringLiteral("plugin"),
        QStringLiteral("Caminho do módulo (padrão: %1).").arg(defaultPlugin),
        QStringLiteral("CAMINHO"));
    const QCommandLineOption monthlyRate(
        QStringLiteral("monthly-rate"),
        QStringLiteral("Taxa de juros ao mês, em %, do preço a vista equivalente (padrão: 1)."),
        QStringLiteral("TAXA"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Abre a tela principal do módulo sem exibi-la, grava a janela principal "
                       "como imagem PNG e termina."),
        QStringLiteral("ARQUIVO.png"));
    // The options are added in the order in which the help text lists them.
    for (const QCommandLineOption& o : {help, config, branch, branchMode, server, tokenFile, db,
                                        picture, plugin, monthlyRate, screenshot}) {
        parser.addOption(o);
    }

    // parse only reports, whereas process would print the error and end the program itself. Main
    // needs the result to choose the exit code. An unknown option or a missing value ends here.
    if (!parser.parse(arguments)) {
        return failure(parser.errorText() + QStringLiteral("\nUse --help para ver as opções."));
    }
    // Tested before --help, so a stray word next to --help is reported and no help is shown.
    if (!parser.positionalArguments().isEmpty()) {
        return failure(QStringLiteral("Argumento não reconhecido: %1\nUse --help para ver as "
                                      "opções.")
                           .arg(parser.positionalArguments().first()));
    }
    // Answered before the settings file is touched, so an unreadable file cannot keep the user
    // from the help.
    if (parser.isSet(help)) {
        ShellOptionsResult result;
        result.action = ShellOptionsResult::Action::ShowHelp;
        // The parser's own header words are English and it knows no program name before the
        // application object exists.
        QString text = parser.helpText();
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Uso: hostshell"));
        // This and the next replacement match the parser's exact English words. Should Qt word
        // them differently, the help stays in English there but is otherwise complete.
        text.replace(QStringLiteral("[options]"), QStringLiteral("[opções]"));
        text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpções:\n"));
        result.text = text;
        return result;
    }

    ShellOptions o;
    o.pluginPath = defaultPlugin;
    o.configFile = parser.isSet(config) ? parser.value(config) : defaultSettingsFile();
    // A file named by the user has to exist. A missing default file is no error: the reading below
    // is skipped and the defaults stay.
    if (parser.isSet(config) && !QFileInfo(o.configFile).isFile()) {
        return failure(
            QStringLiteral("Arquivo de configurações não encontrado: %1").arg(o.configFile));
    }

    // The settings file first; every option given on the command line overrides it.
    QString serverText;
    // In these three texts empty means not given, so the default in ShellOptions is kept.
    QString branchModeText;
    QString rateText;
    if (QFileInfo(o.configFile).isFile()) {
        QSettings settings(o.configFile, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError) {
            return failure(
                QStringLiteral("Arquivo de configurações ilegível: %1").arg(o.configFile));
        }
        // The current value is passed as the fallback, so an absent key changes nothing. The same
        // holds for the product picture and the plug-in path below.
        o.branch = settings.value(QStringLiteral("session/branch"), o.branch).toString();
        branchModeText = settings.value(QStringLiteral("session/branchMode")).toString();
        o.productPicture =
            settings.value(QStringLiteral("session/productPicture"), o.productPicture).toString();
        serverText = settings.value(QStringLiteral("server/address")).toString();
        o.tokenFile = settings.value(QStringLiteral("server/tokenFile")).toString();
        // On success the number goes straight into the options; an absent key leaves the default
        // of 60 seconds.
        if (!parseBounded(settings.value(QStringLiteral("server/callTimeout")), 1, 3600,
                          o.callTimeoutSeconds)) {
            return failure(QStringLiteral("Valor inválido para server/callTimeout em %1: use os "
                                          "segundos de espera de uma chamada, de 1 a 3600.")
                               .arg(o.configFile));
        }
        if (!parseBounded(settings.value(QStringLiteral("server/maxAnswerMiB")), 1, 65536,
                          o.maxAnswerMiB)) {
            return failure(QStringLiteral("Valor inválido para server/maxAnswerMiB em %1: use o "
                                          "tamanho máximo de uma resposta em MiB, de 1 a 65536.")
                               .arg(o.configFile));
        }
        o.database = settings.value(QStringLiteral("database/db")).toString();
        o.pluginPath = settings.value(QStringLiteral("plugin/path"), o.pluginPath).toString();
        rateText = settings.value(QStringLiteral("session/monthlyRate")).toString();
    }
    if (parser.isSet(branch)) {
        o.branch = parser.value(branch);
    }
    if (parser.isSet(branchMode)) {
        branchModeText = parser.value(branchMode);
    }
    if (parser.isSet(server)) {
        serverText = parser.value(server);
    }
    if (parser.isSet(tokenFile)) {
        o.tokenFile = parser.value(tokenFile);
    }
    if (parser.isSet(db)) {
        o.database = parser.value(db);
    }
    if (parser.isSet(picture)) {
        o.productPicture = parser.value(picture);
    }
    if (parser.isSet(plugin)) {
        o.pluginPath = parser.value(plugin);
    }
    if (parser.isSet(monthlyRate)) {
        rateText = parser.value(monthlyRate);
    }
    // Has no key in the settings file, so a screenshot is taken only when the command line asks
    // for it.
    if (parser.isSet(screenshot)) {
        o.screenshot = parser.value(screenshot);
    }

    if (!branchModeText.isEmpty() && !parseSwitch(branchModeText, o.branchMode)) {
        return failure(QStringLiteral("Valor inválido para o modo filial: \"%1\" (use on ou off).")
                           .arg(branchModeText));
    }
    if (!serverText.isEmpty() && !parseServer(serverText, o.serverHost, o.serverPort)) {
        return failure(QStringLiteral("Endereço de servidor inválido: \"%1\" (use HOST:PORTA, "
                                      "com a porta de 1 a 65535).")
                           .arg(serverText));
    }
    // The comma is replaced in a copy, so an error message quotes the text as it was typed. The
    // conversion expects a point in every locale: --monthly-rate 1,5 is read as 1.5.
    if (!rateText.isEmpty()) {
        bool ok = false;
        // A comma is the decimal separator the users type.
        const double rate =
            QString(rateText).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // Written as a negated range so that "nan", which converts without an error, is refused as
        // well: its comparisons are false. Both 0 and 100 are accepted.
        if (!ok || !(rate >= 0 && rate <= 100)) {
            return failure(QStringLiteral("Taxa de juros ao mês inválida: \"%1\" (use um "
                                          "percentual de 0 a 100, por exemplo 1 ou 1,5).")
                               .arg(rateText));
        }
        o.monthlyRate = rate;
    }
    // The action is Run by default, so filling in the options is enough.
    ShellOptionsResult result;
    result.options = o;
    return result;
}
