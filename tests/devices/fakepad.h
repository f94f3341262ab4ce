#pragma once

#include "devices/signature/screenpad.h"

#include <QStringList>

// A scripted pad for tests: installed as the pad of the workstation while alive, it records
// every screen shown and lets the test draw strokes and press buttons.
class FakePad : public TPadScreen
{
public:
    struct Script
    {
        bool answersConnect = true;
        FakePad* current = nullptr;
        QList<QList<TPadObject>> screens;
        QStringList calls;
    };

    explicit FakePad(Script* script) : m_script(script) { script->current = this; }
    ~FakePad() override
    {
        if (m_script->current == this)
            m_script->current = nullptr;
    }

    void PressButton(const QString& ID) override
    {
        m_script->calls << QStringLiteral("press ") + ID;
        TPadScreen::PressButton(ID);
    }
    void PadDisconnect() override
    {
        m_script->calls << QStringLiteral("disconnect");
        TPadScreen::PadDisconnect();
    }

protected:
    bool connectPad() override
    {
        m_script->calls << QStringLiteral("connect");
        return m_script->answersConnect;
    }
    void shown() override { m_script->screens.append(m_objects); }

private:
    Script* m_script;
};

class FakePadInstaller
{
public:
    FakePadInstaller()
    {
        m_previous = SetSignaturePadFactory([this] { return std::make_unique<FakePad>(&script); });
    }
    ~FakePadInstaller() { SetSignaturePadFactory(std::move(m_previous)); }
    FakePad::Script script;

private:
    TSignaturePadFactory m_previous;
};
