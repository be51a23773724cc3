/*
 * Builds the message tables and tool buttons that base screens share. Objects are parented to the
 * screen, or to the panel inside it, so Qt deletes them with the screen. A panel must have its
 * layout before addToolButton is called on it, which createButtonPanel sees to.
 */
#include "basescreenparts.h"

#include "standardmessages.h"
#include "tmessages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace BaseScreen {

MessageTables createMessageTables(QWidget* screen, const QString& standardName)
{
    auto* standard = new TMessages(screen);
    standard->setObjectName(standardName);
    standard->setLines(StandardMessageLines());
    auto* own = new TMessages(screen);
    own->setObjectName(QStringLiteral("msgPadrao"));
    own->setFallback(standard);
    return {standard, own};
}

ButtonPanel createButtonPanel(QWidget* screen)
{
    auto* frame = new QFrame(screen);
    frame->setObjectName(QStringLiteral("panMenu"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    return {frame, row};
}

QToolButton* addToolButton(QFrame* panel, const char* name, QStyle::StandardPixmap icon,
                           const QString& tip)
{
    auto* button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(panel->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click leaves the focus on the control being edited, so pressing the button does not by
    // itself make that control lose focus.
    button->setFocusPolicy(Qt::NoFocus);
    panel->layout()->addWidget(button);
    return button;
}

} // namespace BaseScreen
