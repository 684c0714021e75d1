// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AboutBoxForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "Resources.h"

namespace tessimar {

namespace {

// Places in pixels: the form's client area, the panel in it, and the parts inside the panel.
constexpr int kClientWidth = 402;
constexpr int kClientHeight = 213;
constexpr QRect kPanel{8, 8, 386, 161};
constexpr QRect kIcon{16, 16, 32, 32};
constexpr QPoint kProductName{64, 16};
constexpr QPoint kVersion{64, 40};
constexpr QPoint kCopyright{8, 80};
constexpr QRect kComments{8, 104, 199, 13};
constexpr int kWebSiteRight = 336 + 41;  // the link keeps its right edge as its text changes
constexpr int kWebSiteTop = 136;
constexpr QRect kOkButton{167, 180, 75, 25};
const QColor kNavy{0, 0, 128};

// Qt deletes the label together with parent. The object name set here is the one the header's
// accessors refer to.
QLabel* MakeLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);  // texts show as they are, "&" included
  return label;
}

// Fits an autosized label's size to its text, keeping its top left (or, right-aligned, its
// top right) where it is.
void FitLabel(QLabel* label, bool keepRight) {
  // With no text set yet the hint is small, so this has to run after setText. The labels sit in no
  // layout, and nothing else resizes them when their text changes.
  const QSize hint = label->sizeHint();
  // Read before setGeometry moves the label. QRect::right() is x + width - 1, hence the + 1 below:
  // a link at x 336 and 41 wide has right() 376, so a hint 100 wide puts it at x 277 and the edge
  // stays at 377.
  const int right = label->geometry().right();
  if (keepRight) {
    label->setGeometry(right + 1 - hint.width(), label->y(), hint.width(), hint.height());
  } else {
    label->resize(hint);
  }
}

}  // namespace

// Builds the fixed layout only. The version texts stay empty until FormShow fills them, so the
// sizes given to the labels here are starting values.
TAboutBoxForm::TAboutBoxForm(QWidget* parent, VersionInfo info)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      info_(std::move(info)) {
  setObjectName(QStringLiteral("AboutBoxForm"));

  panel1_ = new QFrame(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setFrameStyle(QFrame::Box | QFrame::Sunken);  // lowered outer, raised inner bevel
  panel1_->setGeometry(kPanel);

  programIcon_ = MakeLabel(panel1_, "ProgramIcon");
  programIcon_->setGeometry(kIcon);
  // An icon that comes in another size than asked for is stretched to the 32 x 32 box.
  programIcon_->setScaledContents(true);

  productName_ = MakeLabel(panel1_, "ProductName");
  QFont bold = productName_->font();
  bold.setBold(true);
  productName_->setFont(bold);
  productName_->move(kProductName);

  version_ = MakeLabel(panel1_, "Version");
  version_->move(kVersion);
  copyright_ = MakeLabel(panel1_, "Copyright");
  copyright_->move(kCopyright);
  comments_ = MakeLabel(panel1_, "Comments");
  comments_->setWordWrap(false);
  // 13 px is the least height; a font whose hint is taller gets more, so its line is not cut off.
  comments_->setGeometry(kComments.x(), kComments.y(), kComments.width(),
                         std::max(kComments.height(), comments_->sizeHint().height()));

  webSite_ = MakeLabel(panel1_, "WebSite");
  webSite_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  webSite_->setCursor(Qt::PointingHandCursor);
  QFont underlined = webSite_->font();
  underlined.setUnderline(true);
  webSite_->setFont(underlined);
  QPalette navy = webSite_->palette();
  navy.setColor(QPalette::WindowText, kNavy);
  webSite_->setPalette(navy);
  // The width of 41 is only a start. What counts is the right edge at kWebSiteRight, which
  // FitLabel reads back from this geometry.
  webSite_->setGeometry(kWebSiteRight - 41, kWebSiteTop, 41, 13);
  // A plain QLabel has no clicked signal, so the dialog watches the label's mouse events itself in
  // eventFilter.
  webSite_->installEventFilter(this);

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setObjectName(QStringLiteral("OKButton"));
  okButton_->setGeometry(kOkButton);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, [this] { done(kModalResultOk); });

  setFixedSize(kClientWidth, kClientHeight);
}

int TAboutBoxForm::ShowModal() { return exec(); }

// QDialog calls this for Esc and for a window close. Ending with the OK result makes ShowModal
// return the same value as the button does.
void TAboutBoxForm::reject() { done(kModalResultOk); }

// An empty result means there is nothing to open, and WebSiteClick relies on that to return early.
QString TAboutBoxForm::WebSiteAddress(const QString& webSiteText) {
  if (webSiteText.isEmpty()) return QString();
  if (webSiteText.contains(QLatin1String("http://"))) return webSiteText;
  return QStringLiteral("http://") + webSiteText;
}

void TAboutBoxForm::WebSiteClick() {
  const QString address = WebSiteAddress(webSite_->text());
  if (address.isEmpty()) return;
  // Whether the desktop managed to open it is not the about box's concern.
  QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

// Runs from showEvent at each showing, so a VersionInfo set while the box was hidden appears the
// next time it opens. The order matters: first the texts, then the fitting that measures them.
void TAboutBoxForm::FormShow() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = resources::ProgramIcon();
  programIcon_->setPixmap(icon.pixmap(kIcon.size()));
  setWindowTitle(QStringLiteral("About ") + info_.productName);
  copyright_->setText(info_.legalCopyright);
  productName_->setText(info_.productName);
  // Taken from the running executable's path, so a renamed program shows its new name. A file
  // "app" with version 1.2 and comments "beta" reads "app, V1.2, beta".
  const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  version_->setText(fileName + QStringLiteral(", V") + info_.fileVersion + QStringLiteral(", ") +
                    info_.comments);
  webSite_->setText(info_.webSite);
  FitLabel(productName_, false);
  FitLabel(version_, false);
  FitLabel(copyright_, false);
  // Fitted from the right, so a longer address grows to the left inside the panel.
  FitLabel(webSite_, true);
}

void TAboutBoxForm::showEvent(QShowEvent* event) {
  // Done before the base handler, so the labels have their texts and sizes by the time the dialog
  // is painted.
  FormShow();
  QDialog::showEvent(event);
}

bool TAboutBoxForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == webSite_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The link acts on the release, and only with the pointer still over the label: pressing and
    // then dragging off it opens nothing.
    if (mouse->button() == Qt::LeftButton &&
        webSite_->rect().contains(mouse->position().toPoint())) {
      WebSiteClick();
      // True ends the event here; the label does not get to handle this release itself.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tessimar
