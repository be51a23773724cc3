// The shell's main window: the MDI frame in which the module's screens open, the menus that
// start them and a status bar with the session.
#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;
class PluginLoader;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(PluginLoader& plugin, QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return m_mdiArea; }

    //! Size of the window where the user's settings keep none.
    static constexpr QSize kDefaultSize{1280, 800};
    //! Shows the window inside available (the screen's area free of panels): as the user left it
    //! when the settings keep that, else at the default size in the middle, or maximised when
    //! that does not fit.
    void showWithin(const QRect& available);

    //! Opens the module's main screen (IniProc). A failure is shown as a message, unless the
    //! module showed it already; returns whether the screen opened.
    bool openConsultation();
    //! Refreshes the status bar from the session and the module's state.
    void updateStatus();

protected:
    //! Keeps the window's geometry and state in the user's settings.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* addStatusLabel(const QString& objectName);

    PluginLoader& m_plugin;
    QMdiArea* m_mdiArea = nullptr;
    QLabel* m_branch = nullptr;
    QLabel* m_branchMode = nullptr;
    QLabel* m_processingDate = nullptr;
    QLabel* m_server = nullptr;
    QLabel* m_module = nullptr;
};
