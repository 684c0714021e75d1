// SPDX-License-Identifier: GPL-3.0-or-later
// The about box under the offscreen platform: every field filled at showing, the version line,
// and the web-site link as it reaches the desktop (a URL handler installed for the test).
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "buildinfo/BuildInfo.h"
#include "dialogs/AboutBoxForm.h"

namespace tessimar {
namespace {

// Receives what QDesktopServices::openUrl would hand to the browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Addresses in the order they arrive. The click test empties the list before each click, so an
  // address left from one case cannot satisfy the next.
  QStringList opened;

 public slots:
  // QDesktopServices calls this by its name through Qt's meta-object system, so it must stay a
  // slot taking one QUrl, and the string "Open" in SetUp must follow any renaming.
  void Open(const QUrl& url) { opened << url.toString(); }
};

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handler serves one scheme only: an address whose scheme is not in this list would go past
    // the catcher to the platform.
    for (const char* scheme : {"http", "https", "file", "ftp"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher_, "Open");
    }
  }
  void TearDown() override {
    // The handlers are registered for the whole process while catcher_ dies with the fixture, so
    // this list has to match the one in SetUp.
    for (const char* scheme : {"http", "https", "file", "ftp"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }

  static VersionInfo Sample() {
    return VersionInfo{QStringLiteral("Quillmoor's Tessimar & Co"),
                       QStringLiteral("Copyright (C) 2026 Quillmoor"), QStringLiteral("1.2.3.4"),
                       QStringLiteral("Built 2026-12-18"), QStringLiteral("quillmoor.example")};
  }

  UrlCatcher catcher_;
};

TEST_F(AboutBoxTest, ShowsEveryField) {
  TAboutBoxForm about(nullptr, Sample());
  about.show();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quillmoor's Tessimar & Co"));
  EXPECT_EQ(about.ProductName()->text(), QStringLiteral("Quillmoor's Tessimar & Co"));
  EXPECT_TRUE(about.ProductName()->font().bold());
  // The comments text ends up here, as the last part of the version line after a comma and a
  // blank, while the Comments label checked below stays empty.
  EXPECT_EQ(about.Version()->text(), QStringLiteral("dialogs_tests, V1.2.3.4, Built 2026-12-18"));
  EXPECT_EQ(about.Copyright()->text(), QStringLiteral("Copyright (C) 2026 Quillmoor"));
  EXPECT_EQ(about.Comments()->text(), QString());
  EXPECT_EQ(about.WebSite()->text(), QStringLiteral("quillmoor.example"));
  EXPECT_TRUE(about.WebSite()->font().underline());
  EXPECT_EQ(about.WebSite()->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(about.WebSite()->cursor().shape(), Qt::PointingHandCursor);
  ASSERT_FALSE(about.ProgramIcon()->pixmap().isNull());
  EXPECT_EQ(about.ProgramIcon()->size(), QSize(32, 32));
  // "&" is shown, not taken as a shortcut mark or markup.
  for (QLabel* label : about.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(about.size(), QSize(402, 213));
  EXPECT_EQ(about.OKButton()->geometry(), QRect(167, 180, 75, 25));
  EXPECT_TRUE(about.OKButton()->isDefault());
  about.hide();
}

TEST_F(AboutBoxTest, TextsAreRefilledAtEveryShowingAndAnEmptyCommentEndsTheLineInCommaBlank) {
  TAboutBoxForm about(nullptr, Sample());
  about.show();
  about.hide();
  VersionInfo info = Sample();
  info.comments.clear();
  info.productName = QStringLiteral("Other");
  about.SetVersionInfo(info);
  about.show();
  EXPECT_EQ(about.Version()->text(), QStringLiteral("dialogs_tests, V1.2.3.4, "));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About Other"));
  about.hide();
}

TEST_F(AboutBoxTest, BuildValuesAreTheDefault) {
  TAboutBoxForm about;
  about.show();
  EXPECT_EQ(about.ProductName()->text(), QString::fromUtf8(buildinfo::kProductName));
  EXPECT_EQ(about.Version()->text(),
            QStringLiteral("dialogs_tests, V") + QString::fromUtf8(buildinfo::kFileVersion) +
                QStringLiteral(", ") + QString::fromUtf8(buildinfo::kComments));
  EXPECT_EQ(about.WebSite()->text(), QString::fromUtf8(buildinfo::kWebSite));
  EXPECT_FALSE(about.WebSite()->text().contains(QLatin1String("://")));
  about.hide();
}

// "http://" goes in front unless the text holds it somewhere, compared exactly.
TEST_F(AboutBoxTest, WebSiteAddressRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"quillmoor.example", "http://quillmoor.example"},
      {"http://quillmoor.example", "http://quillmoor.example"},
      {"http://quillmoor.example/about", "http://quillmoor.example/about"},
      {"quillmoor.example/go?to=http://x", "quillmoor.example/go?to=http://x"},
      {"https://quillmoor.example", "http://https://quillmoor.example"},
      {"HTTP://quillmoor.example", "http://HTTP://quillmoor.example"},
      {"", ""},
  };
  for (const auto& [text, address] : cases) {
    EXPECT_EQ(TAboutBoxForm::WebSiteAddress(QString::fromLatin1(text)),
              QString::fromLatin1(address))
        << text;
  }
}

TEST_F(AboutBoxTest, ClickingTheLinkOpensTheAddressAndAnEmptyOneIsInert) {
  // A null second value means that no address may arrive.
  const std::pair<const char*, const char*> cases[] = {
      {"quillmoor.example", "http://quillmoor.example"},
      {"http://quillmoor.example/tessimar", "http://quillmoor.example/tessimar"},
      {"", nullptr},
  };
  for (const auto& [site, opened] : cases) {
    VersionInfo info = Sample();
    info.webSite = QString::fromLatin1(site);
    TAboutBoxForm about(nullptr, info);
    about.show();
    catcher_.opened.clear();
    QLabel* link = about.WebSite();
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    if (opened == nullptr) {
      EXPECT_TRUE(catcher_.opened.isEmpty())
          << catcher_.opened.join(QLatin1Char(' ')).toStdString();
    } else {
      // Comparing the whole list also fails when one click opens the address twice.
      EXPECT_EQ(catcher_.opened, QStringList{QString::fromLatin1(opened)}) << site;
    }
    // A click elsewhere on the box opens nothing.
    catcher_.opened.clear();
    QTest::mouseClick(about.Copyright(), Qt::LeftButton);
    EXPECT_TRUE(catcher_.opened.isEmpty());
    about.hide();
  }
}

TEST_F(AboutBoxTest, EnterAndEscCloseWithOk) {
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    TAboutBoxForm about(nullptr, Sample());
    // ShowModal returns only after the box closes, so the key press has to be queued beforehand;
    // the zero timer fires once the modal loop runs.
    QTimer::singleShot(0, &about, [&about, key] {
      EXPECT_EQ(QApplication::activeModalWidget(), &about);
      QTest::keyClick(&about, key);
    });
    EXPECT_EQ(about.ShowModal(), kModalResultOk);
    EXPECT_FALSE(about.isVisible());
  }
}

}  // namespace
}  // namespace tessimar

#include "AboutBoxTest.moc"
