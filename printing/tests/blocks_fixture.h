#pragma once
// A small document and template for the block tests: each test states only what it changes, lays out one
// block with the standard builders and reads the element tree.

#include <deque>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "printing/tests/gui_environment.h"

namespace tesvar::testing {

inline DocumentLine itemLine(std::int64_t id, std::string name, double qty, double price, double tax = 15,
                             double discount = 0) {
    DocumentLine l;
    l.item_id = id;
    l.item_code = "C" + std::to_string(id);
    l.item_name = std::move(name);
    l.qty = qty;
    l.price = price;
    l.tax_rate = tax;
    l.discount_value = discount;
    l.unit_name = "حبة";
    return l;
}

class BlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        data.document.kind = "sale";
        data.document.doc_no = "1001";
        data.document.doc_date = "2024-01-15";
        data.document.lines = {itemLine(1, "صنف أول", 2, 50, 15, 10)};
        setSettings({{"company.name", "شركة تسفار"}, {"zatca.tax_number", "310000000000003"}, {"company.currency", "SAR"}});
    }
    void setSettings(LedgerSettings s) { data.settings = std::make_shared<LedgerSettings>(std::move(s)); }
    void setSetting(const std::string& key, const std::string& value) {
        LedgerSettings s = *data.settings;
        s[key] = value;
        setSettings(std::move(s));
    }
    static PrintTemplate templ(TemplateOptions options = TemplateOptions::object(), PaperSize paper = PaperSize::a4,
                               std::string kind = "invoice") {
        return makePrintTemplate("t", std::move(kind), paper, false, options);
    }
    // Only the given options over none at all: the values a template that lacks a key reads.
    static PrintTemplate bare(TemplateOptions options = TemplateOptions::object(), PaperSize paper = PaperSize::a4) {
        PrintTemplate t;
        t.paper = paper;
        t.options = options;
        return t;
    }
    // The block as built, kept by the fixture for the rest of the test (none when the layout has no such
    // block): the placed elements and found children a check reads point into it, so it must outlive the
    // expression that built it.
    const Element* block(const PrintTemplate& t, std::string_view name) const {
        std::optional<Element> built = buildLayoutBlock(DocumentLayout{data, t}, name);
        if (!built) return nullptr;
        return &builtBlocks_.emplace_back(std::move(*built));
    }
    std::vector<std::string> texts(const PrintTemplate& t, std::string_view name) const {
        const Element* e = block(t, name);
        return e ? elementTexts(*e) : std::vector<std::string>{};
    }
    static bool has(const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    static bool hasPart(const std::vector<std::string>& list, const std::string& part) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
    DocumentPrintData data;

private:
    mutable std::deque<Element> builtBlocks_;
};

}  // namespace tesvar::testing
