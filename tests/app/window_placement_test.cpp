// SPDX-License-Identifier: MIT
// The main window on a screen smaller than its place was chosen for (this
// program runs on an 800x600 screen): all of it in sight, its size kept,
// moved only as far as needed.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "mainform.h"
#include "screen_placement.h"
#include "window_fixture.h"

using vellmor::window::PlaceOnScreen;

// Checks the placing twice: PlaceOnScreen alone, with frames and screen areas as plain numbers,
// then a real TMainform on this program's screen. The table can cover panels and a second screen,
// which the one 800x600 screen cannot show; the real window proves that the rule is applied when
// it is shown.
class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(home_.Enter()); }
  void placeOnScreen_data();
  void placeOnScreen();
  void mainWindowOnASmallScreen();

 private:
  PrivateHome home_;
};

void WindowPlacementTest::placeOnScreen_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QPoint>("place");
  const QRect large(0, 0, 1920, 1080);
  const QRect small(0, 0, 800, 600);
  QTest::newRow("fits: stays") << QRect(452, 379, 571, 314) << large << QPoint(452, 379);
  QTest::newRow("touches the corner: stays") << QRect(229, 286, 571, 314) << small << QPoint(229, 286);
  // The last place where the whole frame is in sight: x = 800 - 571 = 229, y = 600 - 314 = 286.
  // Each axis moves on its own, so the next row keeps its y of 100.
  QTest::newRow("past the right and the bottom") << QRect(452, 379, 571, 314) << small << QPoint(229, 286);
  QTest::newRow("past the right only") << QRect(452, 100, 571, 314) << small << QPoint(229, 100);
  QTest::newRow("before the left and the top") << QRect(-40, -10, 571, 314) << small << QPoint(0, 0);
  QTest::newRow("under a panel at the top") << QRect(10, 0, 200, 100) << QRect(0, 24, 800, 576)
                                            << QPoint(10, 24);
  // Pulling the right edge in would give x = 800 - 1000 = -200. The top left corner has
  // precedence, so the place is 0, 0.
  QTest::newRow("larger than the screen: its corner at the screen's")
      << QRect(452, 379, 1000, 700) << small << QPoint(0, 0);
  // The area runs from x = 1920 to 3200: 2500 + 571 = 3071 fits, while y drops to 1024 - 314 =
  // 710.
  QTest::newRow("a second screen to the right")
      << QRect(2500, 900, 571, 314) << QRect(1920, 0, 1280, 1024) << QPoint(2500, 710);
  QTest::newRow("no screen area known: stays") << QRect(452, 379, 571, 314) << QRect() << QPoint(452, 379);
}

void WindowPlacementTest::placeOnScreen() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QPoint, place);
  QCOMPARE(PlaceOnScreen(frame, available), place);
}

void WindowPlacementTest::mainWindowOnASmallScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  QVERIFY(screen != nullptr);
  // The figures below hold only for this screen with no panel taking space from it; another setup
  // fails here, not later on a puzzling position.
  QCOMPARE(screen->availableGeometry(), QRect(0, 0, 800, 600));
  TMainform form;
  ShowActivated(form);
  QCOMPARE(form.size(), QSize(569, 292));
  // QRect counts its last pixel in, so a frame that touches the far edges of 800x600 ends at 799,
  // 599.
  const QRect frame = form.frameGeometry();
  QVERIFY2(screen->availableGeometry().contains(frame),
           qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));
  // No farther than needed: the frame touches the right and bottom edges.
  QCOMPARE(frame.bottomRight(), QPoint(799, 599));
}

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
