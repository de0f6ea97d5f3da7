// ui-gallery: every control of the shared kit, in Arabic (right to left) and English (left to right), in
// the light and the dark theme. With --screenshot <file.png> it renders the window to a PNG and ends, which
// works on the offscreen platform (QT_QPA_PLATFORM=offscreen).

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/bulk_delete.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/media_thumbnail.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/report_viewer.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

using namespace tesvar;

namespace {


// Leaves are built before their parents because each parent takes its children while it is being
// initialised. The id 1101 is the one buildPanel preselects in the tree, reached through 1 and
// then 11, so the two have to change together.
std::vector<TreeViewNode> sampleAccounts() {
    TreeViewNode box{1101, "1101", "الصندوق الرئيسي", {}, {}};
    TreeViewNode bank{1102, "1102", "البنك الأهلي", {}, {}};
    TreeViewNode cash{11, "11", "النقدية", {}, {box, bank}};
    TreeViewNode assets{1, "1", "الأصول", {}, {cash}};
    TreeViewNode vendors{21, "21", "الموردون", {}, {}};
    TreeViewNode liabilities{2, "2", "الخصوم", {}, {vendors}};
    return {assets, liabilities};
}

// One panel with every control, built in the current interface language.
QWidget* buildPanel(bool english, bool dark) {
    // The language is one setting for the whole program, not a property of the panel, so it has to
    // be switched before the first text below is looked up.
    setUiLanguage(english ? "en" : "ar");
    auto* panel = new QWidget();
    panel->setObjectName("panel");
    // Children inherit the direction from the panel unless they set their own, so this one call
    // mirrors the whole page.
    panel->setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    setDarkTheme(panel, dark);
    panel->setPalette(applicationPalette(dark));
    // A child widget normally lets its parent's background show through. With this the panel
    // paints its own palette, so a dark panel does not sit on the light window colour.
    panel->setAutoFillBackground(true);
    // The program puts one theme on the whole application; the gallery shows both side by side, so each
    // panel carries its theme's application style sheet itself.
    panel->setStyleSheet(applicationStyleSheet(dark));
    panel->setFixedWidth(660);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(8);

    // The caption names the language in that language and is not looked up: (true, true) gives
    // "English · dark", (false, true) gives "العربية · داكن".
    const QString mode = QString(english ? "English" : "العربية") + " · " + (dark ? (english ? "dark" : "داكن") : (english ? "light" : "فاتح"));
    auto* caption = new QLabel(mode, panel);
    caption->setStyleSheet("font-weight:700; padding:6px 12px;");
    col->addWidget(caption);

    col->addWidget(new PageHeaderBar("المختبر", {new StatusChip("جاهز", statusQColor("ready"), true)}, QColor("#3F51B5"), panel));

    // kitIcon takes its colour as an argument, so the ink is chosen from the panel's theme and
    // shared by the action bar and the icon row further down.
    const QColor ink = textColor(dark);
    auto* bar = new ActionBar(panel);
    bar->addWidget(new ActionBarButton(kitIcon("file-plus", ink), "جديد", [] {}, QColor("#1B6E4B")));
    bar->addWidget(new ActionBarButton(kitIcon("refresh", ink), "تحديث", [] {}));
    bar->addWidget(new ActionBarButton(kitIcon("trash", ink), "حذف", [] {}, QColor("#9A3B2E"), false));
    bar->addStretch();
    auto* search = new QLineEdit();
    // The Arabic text is the key for the translation. A plain QLineEdit translates nothing itself,
    // so the looked-up text is set here by hand.
    search->setPlaceholderText(QString::fromStdString(tesvar::tr("بحث بالاسم أو الرمز…")));
    search->setFixedWidth(180);
    bar->addWidget(search);
    col->addWidget(bar);

    // The look: the three button roles, enabled and disabled, the focus ring and the type scale.
    auto* look = new QWidget();
    auto* lookColumn = new QVBoxLayout(look);
    lookColumn->setContentsMargins(0, 0, 0, 0);
    lookColumn->setSpacing(kSpaceS);
    auto* roles = new QHBoxLayout();
    roles->setSpacing(kSpaceS);
    const std::pair<ButtonRole, const char*> roleButtons[] = {
        {ButtonRole::primary, "حفظ"}, {ButtonRole::secondary, "إلغاء"}, {ButtonRole::destructive, "حذف"}};
    // Two passes over three roles put six buttons in one row, the enabled ones first and the same
    // roles disabled after them.
    for (bool enabled : {true, false})
        for (const auto& [role, label] : roleButtons) {
            auto* b = new QPushButton(QString::fromStdString(tesvar::tr(label)));
            setButtonRole(b, role);
            b->setEnabled(enabled);
            // The sample buttons take no keyboard focus, so Tab passes over them and none of them
            // draws a focus ring.
            b->setFocusPolicy(Qt::NoFocus);
            roles->addWidget(b);
        }
    // The stretch takes up the spare width; without it the buttons would be spread across the row.
    roles->addStretch(1);
    lookColumn->addLayout(roles);
    auto* scale = new QHBoxLayout();
    scale->setSpacing(kSpaceM);
    // The same word is set in each role, so the samples differ by role alone.
    for (TextRole r : {TextRole::heading, TextRole::title, TextRole::label, TextRole::body, TextRole::caption}) {
        auto* l = new QLabel(QString::fromStdString(tesvar::tr("الإجمالي")));
        setTextRole(l, r);
        scale->addWidget(l);
    }
    auto* focused = new QLineEdit(QStringLiteral("2026-12-16"));
    focused->setObjectName("galleryFocused");
    sizeFieldToContent(focused, kDateFieldCharacters);
    scale->addWidget(focused);
    scale->addStretch(1);
    lookColumn->addLayout(scale);
    auto* icons = new QHBoxLayout();
    for (const char* name : {"device-floppy", "printer", "trash", "search", "file-invoice", "cash", "notebook", "sitemap",
                             "package", "building-warehouse", "users", "report-analytics", "settings", "home", "logout"}) {
        auto* l = new QLabel();
        l->setPixmap(kitIcon(name, ink).pixmap(22, 22));
        icons->addWidget(l);
    }
    icons->addStretch(1);
    lookColumn->addLayout(icons);
    col->addWidget(new SectionCard("المظهر", look, QColor("#1D5FA8"), {}, 10, panel));

    // Form controls in a flowing body.
    auto* form = new QWidget();
    auto* flow = new FlowLayout(form, 12, 8);
    // The options are filled by designated initialisers: those not named keep their defaults, and
    // those named must follow the order in which the struct declares them.
    auto* amount = new AppTextField({.hint = "0.00", .numeric = true});
    amount->setText("1250.50");
    flow->addWidget(new LabeledField("المبلغ", amount, 90, "يُكتب المبلغ **قبل** الضريبة"));
    flow->addWidget(new LabeledField("الاسم", new AppTextField({.hint = "اسم العميل"}), 90));
    flow->addWidget(new LabeledField("طريقة الدفع",
                                     new DropdownField({{1, "نقداً"}, {2, "بطاقة"}, {3, "تحويل مصرفي"}}, QVariant(2), {}, "اختر…"),
                                     90));
    // The value 9 is neither 1 nor 2, so this drop-down shows the state of a value outside its
    // list, while the payment one above holds the offered value 2.
    flow->addWidget(new LabeledField("الفرع", new DropdownField({{1, "الرياض"}, {2, "جدة"}}, QVariant(9), {}, "اختر…"), 90));
    flow->addWidget(new MapDropdownField("الحالة", {{1, "نشط"}, {2, "موقوف"}}, QVariant(1), {}));
    // This is a function returning a widget, hence no new; its name differs from the class on the
    // line above only in the case of the first letter.
    flow->addWidget(mapDropdownField(150, {}, {{1, "Room 101"}, {2, "Room 102"}}, QVariant(2), "Room"));
    flow->addWidget(new LabeledCheckbox(true, "يشمل الضريبة", {}));
    flow->addWidget(new LabeledCheckbox(false, "طباعة بعد الحفظ", {}));
    // The date button and the time filter each appear with a value and with std::nullopt, so that
    // both the set and the unset look are on the page.
    flow->addWidget(new DatePickButton("من", QString("2024-03-05"), {}));
    flow->addWidget(new DatePickButton("إلى", std::nullopt, {}));
    flow->addWidget(new TimeOfDayFilter(std::nullopt, {}));
    flow->addWidget(new TimeOfDayFilter(QTime(14, 5), {}));
    auto* secret = new SecretField("المفتاح السري لهذا الجهاز (يُترك فارغاً لإبقاء الحالي)");
    secret->lineEdit()->setText("secret");
    secret->setFixedWidth(300);
    flow->addWidget(secret);
    flow->addWidget(new FormTextField("ملاحظات", false, "اكتب ملاحظة", 300, 2));
    // The two notes go in a column under the flowing fields. Inside the flow layout they would be
    // placed among the fields like any other item.
    auto* formBody = new QWidget();
    auto* formCol = new QVBoxLayout(formBody);
    formCol->setContentsMargins(0, 0, 0, 0);
    formCol->addWidget(form);
    formCol->addWidget(new HintNote("تُحفظ الفاتورة **مرة واحدة** — راجع المبلغ قبل الحفظ.", QColor("#8A6A1F")));
    formCol->addWidget(new HelpCaption("يظهر الرقم الضريبي في رأس الفاتورة"));
    col->addWidget(new SectionCard("بيانات المستند", formBody, QColor("#1B6E4B"), {new SerialCountChip(2, 12, 24, {})}, 10, panel));

    // Status controls, table and tree.
    auto* statusBody = new QWidget();
    auto* statusFlow = new FlowLayout(statusBody, 6, 6);
    // Each code is used twice, as the chip's text and as the key its colour is looked up by.
    for (const char* s : {"pending", "confirmed", "in_progress", "paid", "partial", "cancelled", "other"})
        statusFlow->addWidget(new StatusChip(s, statusQColor(s), false));
    // The two chips differ only in the third number: 24 equals 2 × 12, and 23 is one short of it.
    statusFlow->addWidget(new SerialCountChip(2, 12, 24, {}));
    statusFlow->addWidget(new SerialCountChip(2, 12, 23, {}));
    col->addWidget(new SectionCard("الحالات", statusBody, QColor("#3F51B5"), {}, 10, panel));

    auto* lower = new QWidget();
    auto* grid = new QGridLayout(lower);
    grid->setContentsMargins(10, 0, 10, 0);
    auto* table = new SimpleTable({"المادة", "الكمية", "السعر"},
                                  {{new QLabel("صابون"), new QLabel("12"), new QLabel("4.50")},
                                   {new QLabel("شامبو"), new QLabel("3"), new QLabel("18.00")}},
                                  QColor("#1B6E4B"), {}, {}, panel);
    table->setFixedHeight(110);
    // The table was created with panel as its parent; adding it to the grid moves it to lower, the
    // widget the grid is laid out on.
    grid->addWidget(table, 0, 0);
    auto* tree = new TreeView(sampleAccounts(), {.selectedId = 1101, .accent = QColor("#1B6E4B")});
    tree->setFixedHeight(190);
    // The tree takes column 1 over both rows, beside the table and the empty state. Its 190 is
    // less than their 110 + 100, so it does not force the rows apart.
    grid->addWidget(tree, 0, 1, 2, 1);
    auto* empty = new EmptyStateView("لا توجد مواد — أضف مادة جديدة");
    empty->setFixedHeight(100);
    grid->addWidget(empty, 1, 0);
    col->addWidget(lower);

    auto* skeleton = new SkeletonRows(5, {2, 1, 1, 1, 1}, 3, 30, true, panel);
    col->addWidget(new SectionCard("جارٍ التحميل", skeleton, std::nullopt, {}, 6, panel));
    // Restores Arabic for whatever is built next. The last panel main builds is an English one, so
    // without this its toasts and dialogs would be created with English as the language. An early
    // return added above would have to do the same.
    setUiLanguage("ar");
    return panel;
}

// The second page: the data table, the report filter bar and small report controls, and the dataset report
// viewer, with sample data.
QWidget* buildTablesPanel(bool english, bool dark) {
    setUiLanguage(english ? "en" : "ar");
    auto* panel = new QWidget();
    panel->setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    setDarkTheme(panel, dark);
    panel->setPalette(applicationPalette(dark));
    panel->setAutoFillBackground(true);
    panel->setFixedWidth(760);
    auto* col = new QVBoxLayout(panel);
    col->setSpacing(8);
    const QString mode = QString(english ? "English" : "العربية") + " · " + (dark ? (english ? "dark" : "داكن") : (english ? "light" : "فاتح"));
    auto* caption = new QLabel(mode, panel);
    caption->setStyleSheet("font-weight:700; padding:6px 12px;");
    col->addWidget(caption);

    auto* extra = new QLineEdit();
    extra->setPlaceholderText(QString::fromStdString(tesvar::tr("بحث بالاسم أو الرمز…")));
    extra->setFixedWidth(160);
    col->addWidget(new ReportDateRangeBar("2024-03-01", "2024-03-31", [] {}, QColor("#1D5FA8"), {extra}, panel));

    auto* controls = new QWidget();
    auto* flow = new FlowLayout(controls, 8, 8);
    for (const char* code : {"cash", "card", "credit", "check", "transfer", "", "voucher"}) flow->addWidget(new PaymentMethodBadge(code));
    flow->addWidget(new DateChipButton("من", QDate(2024, 3, 1), {}));
    flow->addWidget(new AmountSummaryTile("ضريبة المخرجات", "الفترة الحالية", 15750.25, QColor("#1B6E4B")));
    flow->addWidget(new AmountSummaryTile("صافي الضريبة", "الفترة الحالية", 1500, QColor("#9A3B2E"), true));
    flow->addWidget(new MediaThumbnail("", nullptr, {}, 44, 6));
    auto* broken = new MediaThumbnail("", nullptr, {}, 44, 6);
    // The path is not expected to exist, so this thumbnail shows a picture that cannot be loaded,
    // next to one that was never given a path.
    broken->showPath("/nonexistent/picture.png");
    flow->addWidget(broken);
    col->addWidget(controls);

    // The six titles, the six flex values, the six cells of a row and the six footer cells are
    // matched by position; adding a column means changing all four.
    auto* table = new DataTableView(DataTableOptions{.columns = {"", "المادة", "الرمز", "المستودع", "الكمية", "السعر"},
                                                     .columnFlex = {1, 4, 2, 3, 2, 2},
                                                     .accent = QColor("#1B6E4B"),
                                                     .onRowTap = [](int) {}});
    table->setFixedHeight(300);
    // The rows come from a function of the row number rather than a stored list. It captures
    // nothing, so it can outlive this call.
    table->setData(1000, false, true, [](int r) {
        // Row numbers start at 0 and the texts add 1. Row 6 gives ☑, IT-0007, 18 and 10.50 in the
        // normal colour; row 7 gives ☐, IT-0008, 19 and 11.50 in red, because 7 % 7 is 0. The box
        // is a character, not a check box control.
        return TableCells{{r % 3 == 0 ? "☑" : "☐"},
                          {QString::fromStdString(tesvar::tr("صابون")) + QString(" %1").arg(r + 1)},
                          {QString("IT-%1").arg(r + 1, 4, 10, QChar('0'))},
                          {QString::fromStdString(tesvar::tr("المستودع الرئيسي"))},
                          {QString::number(12 + r), {}, false, true},
                          {QString::number(4.5 + r, 'f', 2), r % 7 == 0 ? std::optional<QColor>(QColor("#9A3B2E")) : std::nullopt, false, true}};
    });
    // The empty cells keep the two totals under quantity and price. The totals are fixed texts,
    // not sums of the rows above.
    table->setFooter(TableCells{{}, {QString::fromStdString(tesvar::tr("الإجمالي"))}, {}, {}, {"12,500", {}, true, true}, {"48,250.00", {}, true, true}});
    // The partial state agrees with the rows, of which every third is ticked.
    table->setFirstHeaderCheck(Qt::PartiallyChecked, [](bool) {});
    col->addWidget(new SectionCard("المواد", table, QColor("#1B6E4B"), {}, 0, panel));

    // The key "visits" is what prepareLoad compares below, and the four columns correspond in
    // order to the four values of each row in visitRows.
    DatasetView byDoctor{"visits", "الزيارات حسب الطبيب", "طبي",
                         {{"الطبيب", DatasetColumnKind::text, false}, {"الزيارات", DatasetColumnKind::integer, true},
                          {"الإيراد", DatasetColumnKind::money, true}, {"نسبة الحضور", DatasetColumnKind::pct, false}}};
    DatasetView daily{"daily", "الإيرادات اليومية", "مالي", {{"اليوم", DatasetColumnKind::text, false}}};
    // The gallery's rows are made up; a module's viewer loads through the report engine.
    const DatasetLoad visitRows = [](const std::string&, const std::string&) {
        // Both arguments are ignored, so any range gives these rows. The second row holds its
        // money as text with a separator and its percentage with three decimals, which puts values
        // of different shapes through the viewer.
        return DatasetRows{{Value("د. سارة"), Value(42), Value(12500.5), Value(91.25)},
                           {Value("د. علي"), Value(17), Value("4,250"), Value(66.666)}};
    };
    // visitRows is captured by value because the viewer may ask for a load after this function has
    // returned. The fixed day for today keeps the page the same on every run.
    auto* viewer = new DatasetReportViewer(
        {byDoctor, daily}, "تقارير العيادات", QColor("#1D5FA8"),
        ReportViewerServices{.prepareLoad = [visitRows](const std::string& key) -> DatasetLoad {
                                 // Any other key, here "daily", gets a loader that returns no
                                 // rows, which shows a report without data.
                                 if (key == "visits") return visitRows;
                                 return [](const std::string&, const std::string&) { return DatasetRows{}; };
                             },
                             .today = [] { return std::string("2024-03-17"); }});
    viewer->setFixedHeight(250);
    col->addWidget(viewer);
    setUiLanguage("ar");
    return panel;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A named style replaces the platform's own, so the controls are drawn alike on different
    // systems; QApplication takes ownership of it.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont font;
    // The families are tried in order, so glyphs the first one lacks, such as Arabic letters, come
    // from a later one. The font is set before any widget exists, so sizes are worked out with it.
    font.setFamilies({"Noto Sans", "Noto Sans Arabic", "DejaVu Sans"});
    font.setPointSizeF(10);
    QApplication::setFont(font);

    QString screenshot;
    const QStringList args = app.arguments();
    // The option counts only when a value follows it; a trailing --screenshot leaves the path
    // empty and the gallery opens interactively.
    if (const auto i = args.indexOf("--screenshot"); i >= 0 && i + 1 < args.size()) screenshot = args[i + 1];

    // "--page tables": the tables, report controls, report viewer, bulk-run and edit-form dialogs.
    const bool tablesPage = args.indexOf("--page") >= 0 && args.value(args.indexOf("--page") + 1) == "tables";

    QWidget window;
    window.setWindowTitle("تسفار — معرض عناصر الواجهة");
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    // Held at main's level and not in the branch that fills it, because the bulk dialog is handed
    // this object and stays open while the event loop runs.
    std::unique_ptr<BulkProgress> progress;
    QDialog* confirmDialogShown = nullptr;
    // Only the exact word "tables" selects this page. With --page as the last argument, value() is
    // past the end and gives an empty string, so the first page opens.
    if (tablesPage) {
        grid->addWidget(buildTablesPanel(false, false), 0, 0);
        grid->addWidget(buildTablesPanel(false, true), 0, 1);
        grid->addWidget(buildTablesPanel(true, false), 0, 2);
    } else {
        // Arabic is in the top row and English below it, with light on the left and dark on the
        // right.
        grid->addWidget(buildPanel(false, false), 0, 0);
        grid->addWidget(buildPanel(false, true), 0, 1);
        grid->addWidget(buildPanel(true, false), 1, 0);
        grid->addWidget(buildPanel(true, true), 1, 1);
    }
    window.adjustSize();
    window.show();
    if (tablesPage) {
        // A bulk run part-way through with its stop pressed, and an edit form, shown beside the window.
        progress = std::make_unique<BulkProgress>(45);
        progress->setDone(27);
        auto* bulk = new BulkProgressDialog(&window, *progress, kBulkDeleteTitle, kBulkDeleteNote, kBulkDeleteAccent);
        // Has to come before show(), since changing modality has no effect on a window that is
        // already visible.
        bulk->setModal(false);
        bulk->show();
        // No worker runs here, so the count stays at 27 of 45 and only the stop request changes
        // what the open dialog has to show.
        progress->requestStop();
        confirmDialogShown = bulk;
        // This call must come back with the dialog still open, because the screenshot timer and
        // the event loop are started further down. The int is the result type of the save action,
        // which here just returns 1.
        showEditFormDialog<int>(
            &window, "مادة جديدة",
            [](std::function<void()>) {
                auto* name = new AppTextField({.hint = "اسم المادة"});
                name->setFixedWidth(240);
                auto* price = new AppTextField({.hint = "0.00", .numeric = true});
                price->setFixedWidth(120);
                return std::vector<QWidget*>{new LabeledField("الاسم", name, 70), new LabeledField("السعر", price, 70),
                                             new LabeledCheckbox(true, "يشمل الضريبة", {})};
            },
            [] { return std::function<int()>([] { return 1; }); }, 420);
    } else {
        showToast(&window, "تم حفظ الفاتورة");
        showToast(&window, "DbException: لا يوجد اتصال بقاعدة البيانات", true);
    }

    // The confirmation dialog, shown beside the window.
    ConfirmDialog confirm(&window, "حذف المادة **صابون** نهائياً؟");
    // Opened with show(), which returns at once, so main can go on to the event loop. The dialog
    // is a local declared after window and is therefore destroyed before it.
    if (!tablesPage) {
        confirm.show();
        confirmDialogShown = &confirm;
    }

    if (screenshot.isEmpty()) return app.exec();

    // The delay lets the event loop lay out and paint everything first. Capturing by reference
    // works because main is still inside app.exec() when the timer fires.
    QTimer::singleShot(300, [&] {
        const QPixmap main = window.grab();
        // Every dialog shown beside the window, side by side under it.
        std::vector<QPixmap> dialogs;
        // The dialogs are windows of their own, so the grab of the main window does not contain
        // them. Visible ones are found by type, with no promise about the order they are listed
        // in.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible() && qobject_cast<QDialog*>(w)) dialogs.push_back(w->grab());
        // The width starts with the left margin and each dialog adds its own width plus a gap: two
        // of 400 and 300 give 16 + 416 + 316 = 748.
        int dialogsHeight = 0, dialogsWidth = 16;
        for (const auto& d : dialogs) {
            dialogsHeight = std::max(dialogsHeight, d.height());
            dialogsWidth += d.width() + 16;
        }
        // The extra 16 in height is 8 above the dialogs, matching the offset they are drawn at,
        // and 8 below the tallest. The wider of the window and the dialog row sets the width.
        QPixmap out(std::max(main.width(), dialogsWidth), main.height() + dialogsHeight + 16);
        // A new pixmap starts with undefined contents, so the areas nothing is drawn on need a
        // fill.
        out.fill(QColor("#D0D4D9"));
        QPainter p(&out);
        p.drawPixmap(0, 0, main);
        int x = 16;
        for (const auto& d : dialogs) {
            p.drawPixmap(x, main.height() + 8, d);
            x += d.width() + 16;
        }
        // The painter must let go of the pixmap before it is saved.
        p.end();
        (void)confirmDialogShown;
        // The image format follows from the file name's suffix. A failed write ends the program
        // with exit code 1, so a calling script can notice it.
        const bool saved = out.save(screenshot);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
