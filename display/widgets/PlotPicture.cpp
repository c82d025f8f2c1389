/*
 * Draws the plot's face through PlotRenderer onto different paint devices and returns, saves or
 * prints the result. Image and Svg are the building blocks of Save and ClipboardData, while Pdf
 * prepares a page and leaves the drawing to Paint. Each route lays the face out in a rectangle of
 * the given size at the origin; only Paint then scales it.
 */
#include "PlotPicture.h"

#include "Error.h"
#include "PlotModel.h"
#include "PlotRenderer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

QImage PlotPicture::Image(const PlotModel &model, QSize size)
{
    // A new QImage has undefined pixels, so the picture depends on Render covering the whole
    // rectangle.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    PlotRenderer().Render(p, QRect(QPoint(0, 0), size), model);
    return img;
}

QByteArray PlotPicture::Svg(const PlotModel &model, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(96);
    svg.setTitle(QStringLiteral("Plot"));
    QPainter p(&svg);
    PlotRenderer().Render(p, QRect(QPoint(0, 0), size), model);
    // The SVG document is written to the buffer when painting ends, so this has to come before
    // bytes is returned.
    p.end();
    return bytes;
}

void PlotPicture::Paint(const PlotModel &model, QSize size, QPaintDevice &device)
{
    QPainter p;
    if (!p.begin(&device))
        throw VarnelError(QStringLiteral("Cannot print: the printer could not be started"));
    // The face is laid out in the screen's logical pixels and scaled onto
    // the page, so traces and lines keep the screen's proportions and stay
    // vectors. Labels keep them where the device has the screen's 96 dpi,
    // which is why the PDF and the printer are set up at that resolution.
    const QRect page = p.viewport();
    // A face of 800 x 600 on a page of 1000 x 700 becomes 933 x 700 and moves 33.5 to the right.
    // The shift precedes the scaling and so counts in page units. Neither side of size may be
    // zero, as both are divisors.
    QSize fitted = size;
    fitted.scale(page.size(), Qt::KeepAspectRatio);
    p.translate(page.left() + (page.width() - fitted.width()) / 2.0, page.top());
    p.scale(double(fitted.width()) / size.width(), double(fitted.height()) / size.height());
    PlotRenderer().Render(p, QRect(QPoint(0, 0), size), model);
    p.end();
}

QByteArray PlotPicture::Pdf(const PlotModel &model, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setResolution(96);
    pdf.setTitle(QStringLiteral("Plot"));
    // The page must be set up by now, since Paint takes its dimensions from the viewport. Paint
    // also ends the painter, which completes the PDF in bytes.
    Paint(model, size, pdf);
    return bytes;
}

void PlotPicture::Save(const PlotModel &model, const QString &fileName, QSize size)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QString full = QFileInfo(fileName).absoluteFilePath();
    QByteArray bytes;
    if (suffix == QLatin1String("svg")) {
        bytes = Svg(model, size);
    } else {
        const char *format = suffix == QLatin1String("png")                                  ? "PNG"
            : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPEG"
            : suffix == QLatin1String("bmp")                                    ? "BMP"
                                                                                : nullptr;
        // An unknown or missing suffix stops here, before the target file is opened.
        if (!format)
            throw VarnelError(QStringLiteral("Cannot create file \"%1\". Unknown picture type \"%2\"")
                                  .arg(full, suffix));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 95 applies to JPEG alone; -1 leaves the other formats at their default.
        Image(model, size).save(&buffer, format, format[0] == 'J' ? 95 : -1);
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing picture as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw VarnelError(QStringLiteral("Cannot create file \"%1\". %2").arg(full, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw VarnelError(QStringLiteral("Cannot create file \"%1\". %2").arg(full, file.errorString()));
}

QMimeData *PlotPicture::ClipboardData(const PlotModel &model, QSize size)
{
    // The caller receives ownership, usually to pass it on to the clipboard.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), Svg(model, size));
    data->setImageData(Image(model, size));
    return data;
}
