#include "devices/signature/screenpad.h"

#include "platform/clock.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

bool TPadScreen::PadConnect()
{
    m_connected = connectPad();
    return m_connected;
}

void TPadScreen::PadDisconnect()
{
    m_connected = false;
}

void TPadScreen::Reset()
{
    m_objects.clear();
    m_values.clear();
    m_signature = nullptr;
}

void TPadScreen::Display()
{
    shown();
}

void TPadScreen::AddObject(TPadObjectType Type, const QString& ID, const QString& X, int Y,
                           const QString& Text, TOstraDevSignatureObject* Signature, int Width)
{
    TPadObject o;
    o.Type = Type;
    o.ID = ID;
    o.X = X;
    o.Y = Y;
    o.Text = Text;
    o.Width = Width;
    o.Font = m_font;
    m_objects.append(o);
    if (Type == potSignature)
        m_signature = Signature;
}

QRect TPadScreen::ButtonRect(const TPadObject& object) const
{
    bool ok = false;
    const int x = object.X.toInt(&ok);
    const QFontMetrics fm(object.Font);
    // The layouts' widths were made for other fonts: a caption wider than its button widens it.
    const int width = std::max(object.Width, fm.horizontalAdvance(object.Text) + 2 * ButtonPadding);
    const QRect r(x, object.Y, width, fm.height() + 12);
    return ok && QRect(0, 0, Width, Height).contains(r) ? r : QRect();
}

void TPadScreen::AddStroke(const QList<QPoint>& points)
{
    if (m_signature && !points.isEmpty())
        m_signature->Data.Strokes.append(points);
}

void TPadScreen::PressButton(const QString& ID)
{
    if (m_signature) {
        if (ID == QLatin1String("Clear")) {
            m_signature->Data.Strokes.clear();
        } else if (ID == QLatin1String("Ok")) {
            TSignatureData& d = m_signature->Data;
            for (const TPadObject& o : m_objects) {
                if (o.ID == QLatin1String("who"))
                    d.Signer = o.Text;
                else if (o.ID == QLatin1String("why"))
                    d.Reason = o.Text;
            }
            d.Values = m_values;
            d.Signed = Now();
            d.PadSize = QSize(Width, Height);
        }
    }
    if (m_sink)
        m_sink->PadEvent(ID, 1);
}

class TScreenSignaturePad::PadWindow : public QWidget
{
public:
    // A dialog's window: the window manager keeps it above the window it belongs to.
    explicit PadWindow(TScreenSignaturePad* pad) : QWidget(nullptr, Qt::Dialog), m_pad(pad)
    {
        setWindowTitle(QStringLiteral("Unterschrift"));
        setFixedSize(TPadScreen::Width, TPadScreen::Height);
        setAttribute(Qt::WA_TabletTracking);
    }

    // Shows the window above Owner once Owner's own window is on the screen.
    void ShowOver(QWidget* Owner)
    {
        if (m_waitingFor)
            m_waitingFor->removeEventFilter(this);
        m_waitingFor = nullptr;
        m_owner = Owner;
        QWindow* ownerWindow = Owner ? Owner->window()->windowHandle() : nullptr;
        if (ownerWindow && !ownerWindow->isExposed()) {
            // Mapped before its owner, the window would be stacked below it.
            hide();
            m_waitingFor = ownerWindow;
            ownerWindow->installEventFilter(this);
            return;
        }
        // A window of the modal dialog is not blocked by it; taking a new parent hides the window.
        if (parentWidget() != Owner)
            setParent(Owner, windowFlags());
        update();
        show();
        raise();
        activateWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_waitingFor && event->type() == QEvent::Expose && m_waitingFor->isExposed()) {
            m_waitingFor->removeEventFilter(this);
            m_waitingFor = nullptr;
            if (m_owner && m_pad->Connected() && !m_pad->Objects().isEmpty())
                ShowOver(m_owner);
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (TOstraDevSignatureObject* s = m_pad->SignatureObject())
            PaintSignature(s->Data, p, rect());
        for (const TPadObject& o : m_pad->Objects()) {
            p.setFont(o.Font);
            p.setPen(Qt::black);
            const QFontMetrics fm(o.Font);
            if (o.Type == potButton) {
                const QRect r = m_pad->ButtonRect(o);
                if (r.isEmpty())
                    continue;
                p.setBrush(QColor(0xE8, 0xE8, 0xE8));
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, o.Text);
            } else if (o.Type == potText) {
                int x = o.X.toInt();
                if (o.X == QLatin1String("left"))
                    x = 10;
                else if (o.X == QLatin1String("right"))
                    x = width() - 10 - fm.horizontalAdvance(o.Text);
                p.drawText(x, o.Y + fm.ascent(), o.Text);
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        for (const TPadObject& o : m_pad->Objects())
            if (o.Type == potButton && m_pad->ButtonRect(o).contains(e->position().toPoint())) {
                m_pad->PressButton(o.ID);
                update();
                return;
            }
        m_stroke = {e->position().toPoint()};
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_stroke.isEmpty()) {
            m_stroke.append(e->position().toPoint());
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pad->AddStroke(m_stroke);
        m_stroke.clear();
        update();
    }

private:
    TScreenSignaturePad* m_pad;
    QList<QPoint> m_stroke;
    QPointer<QWidget> m_owner;
    QPointer<QWindow> m_waitingFor;
};

TScreenSignaturePad::TScreenSignaturePad(QWidget* Home) : m_home(Home) {}

TScreenSignaturePad::~TScreenSignaturePad()
{
    delete m_window;
}

void TScreenSignaturePad::PadDisconnect()
{
    TPadScreen::PadDisconnect();
    if (m_window)
        m_window->hide();
}

QWidget* TScreenSignaturePad::Window() const
{
    return m_window;
}

void TScreenSignaturePad::shown()
{
    if (!m_window)
        m_window = new PadWindow(this);
    if (!m_connected || m_objects.isEmpty()) {
        m_window->hide();
        return;
    }
    // Placed when the event loop runs next, so that a capture dialog opened right after the
    // screen is its owner from the start; else the modal dialog that runs the capture, else the
    // window the user works in, else (a card check-in while the desk works in another program) the
    // window the pad serves. A hidden or minimized one is never on the screen to wait for.
    QTimer::singleShot(0, m_window, [this] {
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        if (!owner && m_home && m_home->isVisible() && !m_home->isMinimized())
            owner = m_home;
        showWindow(owner);
    });
}

void TScreenSignaturePad::ShowOver(QWidget* Owner)
{
    if (m_window)
        showWindow(Owner);
}

void TScreenSignaturePad::showWindow(QWidget* Owner)
{
    if (!m_window)
        m_window = new PadWindow(this);
    if (!m_connected || m_objects.isEmpty()) {
        m_window->hide();
        return;
    }
    if (Owner && Owner->window() == m_window)
        Owner = nullptr;
    m_window->ShowOver(Owner ? Owner->window() : nullptr);
}
