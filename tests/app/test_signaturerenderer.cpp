#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "registration.h"

#include <gtest/gtest.h>

// A report's signature picture shows the stored strokes once the program's modules are
// registered; before, every signature was a blank picture.
TEST(SignatureInReports, TheProgramDrawsStoredStrokes)
{
    RegisterProgramModules();
    TSignatureData data;
    data.PadSize = QSize(100, 50);
    data.Strokes = {{QPoint(10, 10), QPoint(90, 40)}};
    const QImage image = RenderSignature(data.ToText(), QSize(200, 100));
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}
