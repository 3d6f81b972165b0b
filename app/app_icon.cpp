// Drawing the application icon.
#include "app/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vx::app {

QPixmap ApplicationIcon() {
  constexpr int kSize = 32;
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  // The drum: a body and a lighter top ellipse.
  const QColor body(0x1F, 0x5F, 0xAF);
  const QColor top(0x6F, 0xA8, 0xE8);
  painter.setPen(QPen(QColor(0x10, 0x30, 0x60), 1));
  painter.setBrush(body);
  QPainterPath drum;
  drum.moveTo(3, 10);
  drum.lineTo(3, 26);
  drum.arcTo(QRectF(3, 22, 22, 8), 180, 180);
  drum.lineTo(25, 10);
  drum.closeSubpath();
  painter.drawPath(drum);
  painter.setBrush(top);
  painter.drawEllipse(QRectF(3, 6, 22, 8));

  // The arrow: the database moves up a version.
  painter.setPen(QPen(QColor(0x10, 0x60, 0x10), 1));
  painter.setBrush(QColor(0x3C, 0xC8, 0x3C));
  const QPointF arrow[] = {{24, 2}, {31, 11}, {27, 11}, {27, 21}, {21, 21}, {21, 11}, {17, 11}};
  painter.drawPolygon(arrow, static_cast<int>(std::size(arrow)));
  painter.end();

  return QPixmap::fromImage(image);
}

}  // namespace vx::app
