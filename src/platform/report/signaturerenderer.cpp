/*
 * Holds one renderer for the whole process and passes each signature on to it; an empty text, or
 * no renderer installed, gives a null QImage.
 */
#include "platform/report/signaturerenderer.h"

namespace {

TSignatureRenderer& installed()
{
    static TSignatureRenderer renderer;
    return renderer;
}

} // namespace

TSignatureRenderer SetSignatureRenderer(TSignatureRenderer renderer)
{
    TSignatureRenderer previous = std::move(installed());
    installed() = std::move(renderer);
    return previous;
}

QImage RenderSignature(const QString& signatureText, const QSize& size)
{
    if (!installed() || signatureText.isEmpty())
        return QImage();
    return installed()(signatureText, size);
}
