// Tesvar's page script for the linked WhatsApp Web session. It adds one object, window.__tesvarWa, that the
// program calls through WebDriver; it hides nothing of the automation from the page.
// It reads: the QR code canvas (div[data-ref] canvas), the chat list (#pane-side) as the sign of a linked
// session, a phone-offline notice ([data-tesvar-phone-offline] or [data-testid="alert-phone"]), and the
// page's message store bridge window.Store with sendText, sendFile, messages and logout, whose promises
// settle with the page's own answer.
(function () {
  'use strict';
  if (window.__tesvarWa) return;
  const chatId = (number) => String(number).replace(/[^0-9]/g, '') + '@c.us';
  const store = () => {
    if (!window.Store) throw new Error('Page script not initialised: no message store');
    return window.Store;
  };
  const qrCanvas = () => document.querySelector('div[data-ref] canvas');
  window.__tesvarWa = {
    state() {
      if (document.querySelector('#pane-side')) {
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
      return store().sendText(chatId(number), text).then(() => true);
    },
    sendFile(number, base64, fileName, caption, type, mime) {
      return store().sendFile(chatId(number), { base64, fileName, caption, type, mime }).then(() => true);
    },
    lastMessages(number, count) {
      return Promise.resolve(store().messages(chatId(number), count)).then((list) =>
        (Array.isArray(list) ? list : []).map((m) => ({
          id: m.id, fromMe: m.fromMe, t: m.t, ack: m.ack, body: m.body, filename: m.filename,
        })));
    },
    logOut() {
      return Promise.resolve(store().logout()).then(() => true);
    },
  };
})();
