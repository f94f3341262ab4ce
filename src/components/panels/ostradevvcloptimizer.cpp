#include "components/panels/ostradevvcloptimizer.h"

void TOstraDevVCLOptimizer::OptimizeControls(QObject* Comp, const QStringList& OptClasses)
{
    if (!m_enabled || !Comp || OptClasses.isEmpty())
        return;
    // Nothing to change on this toolkit: painting is buffered and layouts re-run on resize.
}

TOstraDevVCLOptimizer& VCLOptimizer()
{
    static TOstraDevVCLOptimizer instance;
    return instance;
}
