#include "company/screens/sync_page.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"

namespace tesvar {

namespace {

constexpr const char* kLinkExample = "https://data.example.com/data/#company=…&key=…&branch=…";

class LinkDialog : public QDialog {
public:
    explicit LinkDialog(QWidget* parent) : QDialog(parent) {
        setObjectName("cloud-link-dialog");
        setWindowTitle(trq("ربط بقاعدة المنشأة على الخادم"));
        setFixedWidth(520);
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(trq("ربط بقاعدة المنشأة على الخادم"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.2);
        title->setFont(bold);
        layout->addWidget(title);
        auto* hint = new QLabel(trq("الصق «رابط الاتصال» كما نسخته من لوحة تسفار (صفحة الاشتراك ← جدول الفروع ← زرّ «رابط "
                                    "الاتصال»). فيه عنوانُ الخادم واسمُ المنشأة ومفتاحُ الفرع معاً."));
        hint->setWordWrap(true);
        hint->setStyleSheet("color: #6B6B6B;");
        layout->addWidget(hint);

        auto* row = new QHBoxLayout;
        field_ = new QPlainTextEdit;
        field_->setObjectName("cloud-link-field");
        field_->setLayoutDirection(Qt::LeftToRight);
        field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        field_->setPlaceholderText(QString::fromUtf8(kLinkExample));
        field_->setFixedHeight(72);
        row->addWidget(field_, 1);
        auto* paste = new QPushButton(kitIcon("clipboard-text"), trq("لصق"));
        paste->setObjectName("cloud-link-paste");
        row->addWidget(paste);
        layout->addLayout(row);

        auto* status = new QHBoxLayout;
        statusIcon_ = new QLabel;
        statusText_ = new QLabel;
        statusText_->setObjectName("cloud-link-status");
        status->addWidget(statusIcon_);
        status->addWidget(statusText_, 1);
        layout->addLayout(status);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(trq("إلغاء الأمر"));
        ok_ = new QPushButton(trq("متابعة"));
        ok_->setObjectName("cloud-link-ok");
        ok_->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(ok_);
        layout->addLayout(buttons);

        connect(field_, &QPlainTextEdit::textChanged, this, [this] {
            state_.setText(field_->toPlainText().toStdString());
            refresh();
        });
        connect(paste, &QPushButton::clicked, this, [this] {
            const QString text = QApplication::clipboard()->text();
            if (text.isEmpty()) return;
            state_.paste(text.toStdString());
            field_->setPlainText(QString::fromStdString(state_.text()));
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(ok_, &QPushButton::clicked, this, [this] {
            if (state_.canContinue()) accept();
        });
        refresh();
    }

    void setText(const std::string& text) { field_->setPlainText(QString::fromStdString(text)); }
    std::optional<ServerLink> link() const { return state_.link(); }

private:
    void refresh() {
        const bool shown = state_.statusShown();
        statusIcon_->setVisible(shown);
        statusText_->setVisible(shown);
        ok_->setEnabled(state_.canContinue());
        if (!shown) return;
        const bool ok = state_.statusOk();
        statusIcon_->setPixmap(kitIcon(ok ? "check" : "alert-circle", QColor(ok ? "#1B6E4B" : "#9A3B2E")).pixmap(18, 18));
        std::string text;
        if (ok) {
            text = tesvar::tr("المنشأة") + ": " + state_.link()->company;
            if (!state_.link()->branch.empty()) text += "  ·  " + tesvar::tr("الفرع") + ": " + state_.link()->branch;
        } else {
            text = tesvar::tr(link_texts::kIncompleteLink);
        }
        statusText_->setText(QString::fromStdString(text));
        statusText_->setStyleSheet(ok ? "color: #1B6E4B;" : "color: #9A3B2E;");
    }

    ConnectionLinkDialogState state_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> makeConnectionLinkDialog(QWidget* parent) { return std::make_unique<LinkDialog>(parent); }

void setConnectionLinkText(QWidget* dialog, const std::string& text) {
    if (auto* d = dynamic_cast<LinkDialog*>(dialog)) d->setText(text);
}

std::optional<ServerLink> showConnectionLinkDialog(QWidget* screen) {
    LinkDialog dialog(screen ? screen->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.link();
}

SyncPage::SyncPage(std::shared_ptr<DataGateway> gateway, std::optional<DatabaseProfile> profile,
                   std::function<LinkContext(QWidget*)> makeContext, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), makeContext_(std::move(makeContext)) {
    setObjectName("sync-page");
    const SyncPageCard card = syncPageCardFor(gateway_.get(), profile);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* frame = new QWidget;
    frame->setObjectName("sync-card");
    frame->setMaximumWidth(560);
    frame->setStyleSheet("#sync-card { background: #FFFFFF; border: 1px solid #E2E2E2; border-radius: 12px; }");
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(28, 24, 28, 24);
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon(card.icon, QColor(QString::fromStdString(card.colour))).pixmap(56, 56));
    icon->setAlignment(Qt::AlignHCenter);
    box->addWidget(icon);
    auto* title = new QLabel(trq(card.title));
    title->setObjectName("sync-card-title");
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignHCenter);
    box->addWidget(title);
    // The explanation of an unlinked device carries the open profile's mode, which the patterns translate.
    std::string explanation = tesvar::tr(card.explanation);
    if (card.kind == SyncCardKind::notLinked)
        explanation = tesvar::tr("قاعدة البيانات الحالية") + (card.mode.empty() ? "" : " " + tesvar::tr(card.mode)) + ". " +
                      tesvar::tr(card.hint);
    auto* text = new QLabel(QString::fromStdString(explanation));
    text->setObjectName("sync-card-text");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    box->addWidget(text);
    if (card.moveButton || card.pasteButton) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (card.moveButton) {
            auto* move = new QPushButton(trq("انقل إلى الربط الجديد"));
            move->setObjectName("legacy-move");
            move->setStyleSheet("background: #1B6E4B; color: white; padding: 6px 14px; border-radius: 6px;");
            connect(move, &QPushButton::clicked, this, [this] { moveToNewLink(); });
            buttons->addWidget(move);
        }
        if (card.pasteButton) {
            auto* paste = new QPushButton(kitIcon("arrows-exchange"), trq("لصق رابط الاتصال"));
            paste->setObjectName("cloud-link-paste-and-link");
            connect(paste, &QPushButton::clicked, this, [this] { pasteAndLink(); });
            buttons->addWidget(paste);
        }
        buttons->addStretch(1);
        box->addLayout(buttons);
    }
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(frame, 3);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(2);
}

void SyncPage::pasteAndLink() {
    QPointer<SyncPage> self(this);
    const auto link = showConnectionLinkDialog(this);
    if (!link || !self || !makeContext_) return;
    LinkContext context = makeContext_(this);
    linkCompanyDatabase(context, *link);
}

void SyncPage::moveToNewLink() {
    if (!makeContext_) return;
    LinkContext context = makeContext_(this);
    offerMoveToNewLink(context);
}

}  // namespace tesvar
