// The two ways the error service shows a failure: MensErro ends the action and never returns,
// ShowError shows and returns. This file builds with -Werror=return-type, so that MensErro losing
// its [[noreturn]] breaks the build at positiveOrAbort.
#include "errorservice.h"
#include "recordingui.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

int positiveOrAbort(int value)
{
    if (value > 0) {
        return value;
    }
    // The text is a variable so that the end of the function lies in this file, where the
    // warning is not silenced as in Qt's macro.
    const QString text = QStringLiteral("O valor deve ser positivo.");
    MensErro(text);
}

} // namespace

class ErrorServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void mensErroShowsTheTextAndEndsTheAction();
    void showErrorShowsTheTextAndReturns();
};

void ErrorServiceTest::mensErroShowsTheTextAndEndsTheAction()
{
    RecordingUi ui;
    QCOMPARE(positiveOrAbort(3), 3);
    QVERIFY(ui.messages.isEmpty());

    QVERIFY_THROWS_EXCEPTION(EAbort, positiveOrAbort(0));
    QVERIFY_THROWS_EXCEPTION(EAbort, MensErro(QStringLiteral("Região deve ser informada."), true));
    QCOMPARE(ui.messages, QStringList({QStringLiteral("O valor deve ser positivo."),
                                       QStringLiteral("Região deve ser informada.")}));
}

void ErrorServiceTest::showErrorShowsTheTextAndReturns()
{
    RecordingUi ui;
    // A wait cursor left by the failed step would make the message look frozen.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ShowError(QStringLiteral("Não foi possível imprimir."));
    QCOMPARE(ui.messages, QStringList({QStringLiteral("Não foi possível imprimir.")}));
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(ErrorServiceTest)
#include "errorservice_test.moc"
