// The program's message boxes as the seller sees them: Chinese buttons, with
// Qt's Chinese translation and without it, and the text exactly as given.
#include "qt/qt_dialogs.h"

#include "qt/qt_translation.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

namespace zenvik {
namespace {

// Runs `look` on the message box once it is open, then presses the button
// with the given text (nothing pressed when no such button).
void whenShown(std::function<void(QMessageBox&)> look, QString press) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, look, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll->stop();
        poll->deleteLater();
        look(*box);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press) QTest::mouseClick(button, Qt::LeftButton);
        if (box->isVisible()) box->reject();
    });
    poll->start(10);
}

// The buttons' texts, sorted, joined by "|".
std::string buttonTexts(QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) texts << button->text();
    texts.sort();
    return texts.join(u'|').toStdString();
}

// Qt's translation for one test; gone again afterwards.
class Translation {
public:
    explicit Translation(bool load) {
        test::TempDir empty;
        loaded = useChineseTexts(load ? qtTranslationsDirectory() : QString::fromStdString(empty.path()));
    }
    ~Translation() {
        QLocale::setDefault(locale_);
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;
    bool loaded = false;

private:
    QLocale locale_;
};

TEST(QtDialogs, ButtonsReadChineseWithAndWithoutQtsTranslation) {
    for (bool load : {true, false}) {
        SCOPED_TRACE(load ? "with Qt's translation" : "without it");
        Translation translation(load);
        ASSERT_EQ(translation.loaded, load);
        QtDialogs dialogs;

        std::string shown;
        std::string title;
        whenShown(
            [&](QMessageBox& box) {
                shown = buttonTexts(box);
                title = box.windowTitle().toStdString();
            },
            QStringLiteral("确定"));
        dialogs.inform(text::narrow("已入库"));
        EXPECT_EQ(shown, "确定");
        EXPECT_EQ(title, "信息：");

        for (const auto& [press, answer] :
             {std::pair{QStringLiteral("是(&Y)"), true}, std::pair{QStringLiteral("否(&N)"), false}}) {
            whenShown([&](QMessageBox& box) { shown = buttonTexts(box); }, press);
            EXPECT_EQ(dialogs.askYesNo(text::narrow("确定删除？")), answer);
            EXPECT_EQ(shown, "否(&N)|是(&Y)");
        }
    }
}

// The edit boxes' own context menus come from Qt and read Chinese only with
// its translation.
TEST(QtDialogs, EditBoxMenusReadChineseWithQtsTranslation) {
    Translation translation(true);
    ASSERT_TRUE(translation.loaded);
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
    EXPECT_TRUE(texts.contains(QStringLiteral("复制(&C)"))) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("粘贴(&P)"))) << texts.join(u' ').toStdString();
}

// A message quotes what the seller typed: a product name with a tag or a
// character reference shows as typed, not as markup.
TEST(QtDialogs, TextIsShownAsTyped) {
    const QString name = QStringLiteral("<b>x</b>&amp;<br>y");
    QtDialogs dialogs;
    int needed = 0;
    int shownWidth = 0;
    QString shownText;
    whenShown(
        [&](QMessageBox& box) {
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            shownText = label->text();
            needed = label->fontMetrics().horizontalAdvance(QStringLiteral("“") + name + QStringLiteral("”"));
            shownWidth = label->sizeHint().width();
        },
        QStringLiteral("确定"));
    dialogs.inform(text::narrow("商品名称与已有商品“<b>x</b>&amp;<br>y”的卡密库重名"));
    EXPECT_TRUE(shownText.contains(name)) << shownText.toStdString();
    // Taken as markup, "<b>x</b>&amp;<br>y" shows as a bold x, "&" and a
    // line break: far narrower than the typed text.
    EXPECT_GE(shownWidth, needed);
}

}  // namespace
}  // namespace zenvik
