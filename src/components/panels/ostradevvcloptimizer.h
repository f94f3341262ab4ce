#pragma once

#include <QStringList>

class QObject;

// Reduced flicker of classic windowed controls by adjusting their painting flags. Qt widgets
// are double-buffered and lay out their grids themselves, so there is nothing to adjust;
// the object stays for the callers that switch it on around a call.
class TOstraDevVCLOptimizer
{
public:
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }

    // Treats Comp and everything it owns whose class is in OptClasses.
    void OptimizeControls(QObject* Comp, const QStringList& OptClasses);

private:
    bool m_enabled = false;
};

// The program's single instance.
TOstraDevVCLOptimizer& VCLOptimizer();
