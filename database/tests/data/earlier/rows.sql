-- The rows of the earlier company files: an administrator, a small chart, a customer with its account, an item, an unpaid sale
-- with its line and its journal.
INSERT INTO accounts (id, code, name, parent_id) VALUES (1, '1', 'الأصول', NULL), (2, '121', 'العملاء', 1),
  (3, '12101', 'عميل أول', 2), (4, '4', 'الإيرادات', NULL), (5, '411', 'المبيعات', 4);
INSERT INTO partners (id, code, name, kind, account_id, mobile) VALUES (1, '12101', 'عميل أول', 'customer', 3, '0501234567');
INSERT INTO items (id, code, name) VALUES (1, 'I1', 'صنف أول');
INSERT INTO invoices (id, doc_no, kind, doc_date, partner_id, net_total, paid_amount, status, buyer_name)
  VALUES (1, 'S-1', 'sale', '2026-12-01', 1, 115, 0, 'open', 'عميل أول');
INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, price) VALUES (1, 1, 1, 1, 100);
INSERT INTO journals (id, doc_no, doc_date, source_type, source_id, total_debit, total_credit)
  VALUES (1, 'J-1', '2026-12-01', 'sale', 1, 115, 115);
INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, doc_date)
  VALUES (1, 1, 3, 115, 0, '2026-12-01'), (1, 2, 5, 0, 115, '2026-12-01');
INSERT INTO roles (id, name, is_admin) VALUES (1, 'مدير النظام', 1);
INSERT INTO users (id, username, password_hash, full_name, role_id) VALUES (1, 'admin', '!', 'المدير', 1);
