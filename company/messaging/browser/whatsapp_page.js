// Tesvar's page script for the linked WhatsApp Web session. It adds one object, window.__tesvarWa, that the
// program calls through WebDriver; it hides nothing of the automation from the page.
// It works through the page library injected before it, window.WPP (the open-source @wppconnect/wa-js,
// pinned by version and digest): WPP.conn for the session and its log-out, WPP.chat for the sends and the
// chat's last messages, whose promises settle with the page's own answer. It reads the QR code canvas
// (div[data-ref] canvas) the page draws while not linked, and a phone-offline notice
// ([data-tesvar-phone-offline] or [data-testid="alert-phone"]).
(function () {
  'use strict';
  if (window.__tesvarWa) return;
  const chatId = (number) => String(number).replace(/[^0-9]/g, '') + '@c.us';
  const wpp = () => {
    const lib = window.WPP;
    if (!lib || !lib.isReady || !lib.chat || !lib.conn) throw new Error('Page script not initialised: no message store');
    return lib;
  };
  const linked = () => {
    try {
      const lib = wpp();
      return Boolean(lib.conn.isAuthenticated() && lib.conn.isMainReady());
    } catch (e) {
      return false;
    }
  };
  // A send counts only once the page has it: a negative acknowledgement is the page's refusal.
  const sent = (answer) => {
    if (answer && typeof answer.ack === 'number' && answer.ack < 0) throw new Error('send refused by the page');
    return true;
  };
  const idOf = (id) => (id && typeof id === 'object'
    ? { fromMe: Boolean(id.fromMe), _serialized: String(id._serialized || '') }
    : id);
  const qrCanvas = () => document.querySelector('div[data-ref] canvas');
  window.__tesvarWa = {
    state() {
      if (linked()) {
        if (document.querySelector('[data-tesvar-phone-offline], [data-testid="alert-phone"]')) return 'phone';
        return 'connected';
      }
      if (qrCanvas()) return 'qr';
      return 'loading';
    },
    qrPng() {
      const canvas = qrCanvas();
      if (!canvas) return null;
      const url = canvas.toDataURL('image/png');
      return url.substring(url.indexOf(',') + 1);
    },
    sendText(number, text) {
      return wpp().chat.sendTextMessage(chatId(number), text, { createChat: true, waitForAck: true }).then(sent);
    },
    sendFile(number, base64, fileName, caption, type, mime) {
      const options = { type: 'document', filename: fileName, mimetype: mime, createChat: true, waitForAck: true };
      if (caption) options.caption = caption;
      return wpp().chat.sendFileMessage(chatId(number), 'data:' + mime + ';base64,' + base64, options).then(sent);
    },
    lastMessages(number, count) {
      return Promise.resolve(wpp().chat.getMessages(chatId(number), { count })).then((list) =>
        (Array.isArray(list) ? list : []).map((m) => ({
          id: idOf(m.id),
          fromMe: m.fromMe === undefined && m.id && typeof m.id === 'object' ? Boolean(m.id.fromMe) : m.fromMe,
          t: m.t, ack: m.ack, body: m.body, filename: m.filename,
        })));
    },
    logOut() {
      return Promise.resolve(wpp().conn.logout()).then(() => true);
    },
  };
})();
