// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: program icon, product name, "<file name>, V<file version>, <comments>", the
// copyright line and the maker's web site as a link. All texts come from a VersionInfo (the
// build's by default) and are filled afresh at every showing. Clicking the link opens the address
// through QDesktopServices::openUrl, with "http://" put in front unless the text already contains
// "http://"; an empty web-site text does nothing. OK is both the default and the Esc button.
//
// One class: the generic layout and the version handling together, since nothing else derives
// from the generic part.
#include <QDialog>

#include "dialogs/ModalResult.h"
#include "dialogs/VersionInfo.h"

class QFrame;
class QLabel;
class QPushButton;

namespace tessimar {

class TAboutBoxForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBoxForm(QWidget* parent = nullptr, VersionInfo info = VersionInfo::FromBuild());

  // Shows the dialog modally; returns kModalResultOk when closed.
  int ShowModal();

  void SetVersionInfo(const VersionInfo& info) { info_ = info; }
  const VersionInfo& Info() const { return info_; }

  // The address the link opens for the given web-site text; empty when the text is empty.
  static QString WebSiteAddress(const QString& webSiteText);

  // The parts, by their object names, for tests and the screenshot.
  QLabel* ProductName() const { return productName_; }
  QLabel* Version() const { return version_; }
  QLabel* Copyright() const { return copyright_; }
  QLabel* Comments() const { return comments_; }
  QLabel* WebSite() const { return webSite_; }
  QLabel* ProgramIcon() const { return programIcon_; }
  QPushButton* OKButton() const { return okButton_; }

 public slots:
  void WebSiteClick();
  void reject() override;  // Esc and the window's close: the same as OK

 protected:
  void showEvent(QShowEvent* event) override;  // fills every text
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();

  VersionInfo info_;
  QFrame* panel1_ = nullptr;
  QLabel* programIcon_ = nullptr;
  QLabel* productName_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* copyright_ = nullptr;
  QLabel* comments_ = nullptr;
  QLabel* webSite_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

}  // namespace tessimar
