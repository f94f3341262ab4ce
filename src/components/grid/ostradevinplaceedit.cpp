#include "components/grid/ostradevinplaceedit.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

TOstraDevInplaceEdit::TOstraDevInplaceEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("DropDownButton"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (ListVisible())
            CloseUp(false);
        else
            DropDown();
    });

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DropDownList"));
    m_list->setWindowFlags(Qt::Popup);
    // A click outside closes the list; on the button it must not open it again at once.
    m_list->setAttribute(Qt::WA_NoMouseReplay);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_list->setCurrentItem(item);
        CloseUp(true);
    });
}

TOstraDevInplaceEdit::~TOstraDevInplaceEdit() = default;

void TOstraDevInplaceEdit::SetDropDown(bool on, const QStringList& items)
{
    if (ListVisible())
        CloseUp(false);
    m_dropDown = on;
    m_items = on ? items : QStringList();
    m_button->setVisible(on);
    placeButton();
}

bool TOstraDevInplaceEdit::ListVisible() const
{
    return m_list->isVisible();
}

void TOstraDevInplaceEdit::DropDown()
{
    if (!m_dropDown || m_items.isEmpty() || ListVisible())
        return;
    m_list->clear();
    m_list->addItems(m_items);
    int current = 0;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].compare(text().trimmed(), Qt::CaseInsensitive) == 0) {
            current = i;
            break;
        }
    m_list->setCurrentRow(current);

    const int frame = 2 * m_list->frameWidth();
    const int rows = std::min(int(m_items.size()), std::max(1, DropDownRows));
    const int scroll = int(m_items.size()) > rows
                           ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list)
                           : 0;
    const QSize size(std::max(width(), m_list->sizeHintForColumn(0) + frame + scroll),
                     rows * m_list->sizeHintForRow(0) + frame);
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom() &&
            mapToGlobal(QPoint(0, 0)).y() - size.height() >= avail.top())
            pos = mapToGlobal(QPoint(0, -size.height()));
    }
    m_list->setGeometry(QRect(pos, size));
    m_list->show();
    m_list->scrollToItem(m_list->currentItem());
    m_list->setFocus(Qt::PopupFocusReason);
}

void TOstraDevInplaceEdit::CloseUp(bool accept)
{
    if (!ListVisible())
        return;
    const int index = m_list->currentRow();
    m_list->hide();
    setFocus(Qt::PopupFocusReason);
    if (!accept || index < 0 || index >= m_items.size())
        return;
    setText(m_items[index]);
    selectAll();
    emit Chosen(index);
}

void TOstraDevInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (m_dropDown && ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
                       (event->key() == Qt::Key_F4 && mods == Qt::NoModifier))) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TOstraDevInplaceEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TOstraDevInplaceEdit::hideEvent(QHideEvent* event)
{
    if (ListVisible())
        m_list->hide();
    QLineEdit::hideEvent(event);
}

bool TOstraDevInplaceEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseUp(true);
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F4:
            CloseUp(false);
            return true;
        case Qt::Key_Up:
            if (mods == Qt::AltModifier) {
                CloseUp(false);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TOstraDevInplaceEdit::placeButton()
{
    const int w = std::min(height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    m_button->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, m_dropDown ? w : 0, 0);
}
