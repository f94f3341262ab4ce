#pragma once

#include "devices/signature/ostradevsignature.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>

class QWidget;

// One object on a pad screen.
struct TPadObject
{
    TPadObjectType Type = potText;
    QString ID;
    QString X;
    int Y = 0;
    QString Text;
    int Width = 0;
    QFont Font;
};

// What every pad does alike: keeps the screen's objects, the named values and the signature
// field, and turns a button press into the sink's event. On "Ok" the signature object takes
// signer ("who"), reason ("why"), the named values and the signing time; "Clear" empties it.
class TPadScreen : public ISignaturePad
{
public:
    static constexpr int Width = 800;
    static constexpr int Height = 480;
    // Room between a button's caption and its border on either side.
    static constexpr int ButtonPadding = 8;

    bool PadConnect() override;
    void PadDisconnect() override;
    void Reset() override;
    void Display() override;
    void SetFont(const QFont& font) override { m_font = font; }
    void AddObject(TPadObjectType Type, const QString& ID, const QString& X, int Y, const QString& Text,
                   TOstraDevSignatureObject* Signature, int Width) override;
    void SetEventSink(TPadEventSink* sink) override { m_sink = sink; }
    void PressButton(const QString& ID) override;
    void SetNamedValue(const QString& Name, const QString& Value) override { m_values.insert(Name, Value); }

    bool Connected() const { return m_connected; }
    const QList<TPadObject>& Objects() const { return m_objects; }
    TOstraDevSignatureObject* SignatureObject() const { return m_signature; }
    const QMap<QString, QString>& NamedValues() const { return m_values; }
    // Where a button lies on the screen, wide enough for its caption; empty for an object outside
    // the screen.
    QRect ButtonRect(const TPadObject& object) const;
    // Adds a pen stroke (pad pixels) to the signature field.
    void AddStroke(const QList<QPoint>& points);

protected:
    virtual bool connectPad() { return true; }
    virtual void shown() {}

    bool m_connected = false;
    QList<TPadObject> m_objects;
    QFont m_font;
    TPadEventSink* m_sink = nullptr;
    TOstraDevSignatureObject* m_signature = nullptr;
    QMap<QString, QString> m_values;
};

// The workstation's pad: a window of the large layout's size on which the participant signs
// with mouse, pen or tablet and presses the drawn buttons. A modal dialog blocks input to every
// window that is not its own, so the pad window belongs to the modal dialog that runs the
// capture (the one open when the screen is shown, or the one given to ShowOver), else to the
// active window, else (the desk works in another program) to Home, the window the pad serves. It
// is a dialog of that window, so a window manager keeps it above it, and it is mapped only once
// that window is on the screen: mapped before, it would be stacked below it.
class TScreenSignaturePad : public TPadScreen
{
public:
    explicit TScreenSignaturePad(QWidget* Home = nullptr);
    ~TScreenSignaturePad() override;
    void PadDisconnect() override;
    void ShowOver(QWidget* Owner) override;
    QWidget* Window() const;

protected:
    void shown() override;

private:
    class PadWindow;
    void showWindow(QWidget* Owner);

    // The owner dialog deletes the window with itself; the next screen makes a new one.
    QPointer<PadWindow> m_window;
    QPointer<QWidget> m_home;
};
