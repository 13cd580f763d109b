#include "ui/base/panel_colors.h"
#include "ui/terminal/terminal_fonts.h"
#include "ui/widgets/color_picker_widget.h"
#include "ui/widgets/i_logo.h"
#include "ui/widgets/link_text.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/panel_info.h"
#include "ui/widgets/shell_code_editor.h"
#include "ui/widgets/split_rectangle_painter.h"
#include "ui/widgets/url_launcher.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

class TestUiHelpersWidgets : public QObject
{
    Q_OBJECT

    static QAbstractButton* circle(ColorPickerWidget& picker, QRgb color)
    {
        return picker.findChild<QAbstractButton*>(QStringLiteral("color_%1").arg(color));
    }

    static QStringList texts(const QWidget& parent, const char* name)
    {
        QStringList result;
        for (const QLabel* label : parent.findChildren<QLabel*>(QLatin1String(name)))
            result.append(label->text());
        return result;
    }

private Q_SLOTS:
    void cleanup()
    {
        setUrlLauncher({});
        panelColor().setValue(QColor::fromRgba(PanelColor::defaultColor));
    }

    void materialIconNameDrawsOneGlyph()
    {
        // The font's ligature turns the whole name into a single square icon.
        QFontMetrics metrics(materialIconFont(24));
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("info_outline")), 24);
    }

    void colorPickerMovesTheRingAndReportsOnce()
    {
        QList<QColor> reported;
        ColorPickerWidget picker(QColor::fromRgba(0xFFF44336), [&](const QColor& c) { reported.append(c); });
        picker.resize(400, 60);
        picker.show();
        QCOMPARE(picker.selectedColor(), QColor::fromRgba(0xFFF44336));
        QVERIFY(circle(picker, 0xFFF44336)->isChecked());

        QTest::mouseClick(circle(picker, 0xFF4CAF50), Qt::LeftButton);
        QCOMPARE(reported, QList<QColor>{QColor::fromRgba(0xFF4CAF50)});
        QVERIFY(circle(picker, 0xFF4CAF50)->isChecked());
        QVERIFY(!circle(picker, 0xFFF44336)->isChecked());
        QCOMPARE(picker.selectedColor().rgba(), 4283215696u);
    }

    void colorPickerKeepsPaletteOrderAndAcceptsUnknownInitial()
    {
        ColorPickerWidget picker(Qt::magenta, {});
        QVERIFY(!picker.selectedColor().isValid());
        QList<QRgb> shown;
        for (const QColor& color : ColorPickerWidget::colors())
            shown.append(color.rgba());
        QCOMPARE(shown, (QList<QRgb>{4280391411u, 4294198070u, 4283215696u, 4294961979u, 4294940672u}));
        QTest::mouseClick(circle(picker, 0xFFFF9800), Qt::LeftButton); // no callback given: nothing to call
        QCOMPARE(picker.selectedColor().rgba(), 0xFFFF9800u);
    }

    void panelInfoShowsEmptyValueAndUpdatesInPlace()
    {
        PanelInfo panel({{QStringLiteral("12%"), QStringLiteral("CPU")}, {std::nullopt, QStringLiteral("Memory")}});
        panel.resize(400, 80);
        panel.show();
        QCOMPARE(texts(panel, "panelValue"), (QStringList{QStringLiteral("12%"), QString()}));
        QCOMPARE(texts(panel, "panelLabel"), (QStringList{QStringLiteral("CPU"), QStringLiteral("Memory")}));

        const QList<QLabel*> before = panel.findChildren<QLabel*>();
        panel.setModels(
            {{QStringLiteral("30%"), QStringLiteral("CPU")}, {QStringLiteral("2G"), QStringLiteral("Memory")}});
        QCOMPARE(panel.findChildren<QLabel*>(), before);
        QCOMPARE(texts(panel, "panelValue"), (QStringList{QStringLiteral("30%"), QStringLiteral("2G")}));

        panel.setModels({{std::nullopt, QStringLiteral("Disk")}});
        QCOMPARE(texts(panel, "panelLabel"), QStringList{QStringLiteral("Disk")});
    }

    void linkTextOpensItsAddressOrLogsTheFailure_data()
    {
        QTest::addColumn<bool>("launcherSucceeds");
        QTest::newRow("opened") << true;
        QTest::newRow("launcher failed") << false;
    }

    void linkTextOpensItsAddressOrLogsTheFailure()
    {
        QFETCH(bool, launcherSucceeds);
        QList<QUrl> opened;
        setUrlLauncher([&](const QUrl& url) {
            opened.append(url);
            return launcherSucceeds;
        });
        LinkText link(QStringLiteral("Privacy"), QStringLiteral("https://example.com/privacy"));
        link.show();
        if (!launcherSucceeds)
            QTest::ignoreMessage(QtWarningMsg, "Could not launch https://example.com/privacy");
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/privacy"))});
    }

    void splitRectangleIsWhiteCutBySidebarColor()
    {
        QImage canvas(10, 30, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        const auto paint = [&canvas] {
            QPainter painter(&canvas);
            SplitRectanglePainter().paint(painter, canvas.size());
        };
        paint();
        QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(9, 29), qRgb(255, 255, 255));
        // The cut runs through the centre of the bar.
        QCOMPARE(canvas.pixel(5, 15), PanelColor::defaultColor);

        panelColor().setValue(QColor(Qt::red));
        paint();
        QCOMPARE(canvas.pixel(5, 15), qRgb(255, 0, 0));
    }

    // The command editors must read as easily as the terminal they send to, and their height follows from it.
    void codeEditorLinesAreAsTallAsTheTerminals()
    {
        ShellCodeEditor editor(5, 10);
        const int terminalLine = TerminalFonts().cellHeight();
        QVERIFY2(editor.lineHeight() >= terminalLine,
                 qPrintable(QStringLiteral("%1 < %2").arg(editor.lineHeight()).arg(terminalLine)));
        QVERIFY(editor.minimumHeight() >= 5 * terminalLine);
    }

    void logoTurnsAQuarterOnceWhenFirstShown()
    {
        ILogo logo;
        QCOMPARE(logo.angle(), 0.0);
        logo.show();
        QTRY_COMPARE_WITH_TIMEOUT(logo.angle(), 90.0, 5000);
        logo.hide();
        logo.show();
        QTest::qWait(50);
        QCOMPARE(logo.angle(), 90.0);
    }
};

QTEST_MAIN(TestUiHelpersWidgets)
#include "test_ui_helpers_widgets.moc"
