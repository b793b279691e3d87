// The page's side of the tool: its buttons call the native functions, and the native side calls
// RenderMain with each progress record and NotifyFinish at the end of a run. ES5 only.
(function () {
  'use strict';

  var FEEDBACK_PAGE = 1;

  function byId(id) { return document.getElementById(id); }

  function addClass(el, name) {
    if ((' ' + el.className + ' ').indexOf(' ' + name + ' ') < 0) {
      el.className = el.className ? el.className + ' ' + name : name;
    }
  }
  function removeClass(el, name) {
    el.className = (' ' + el.className + ' ').replace(' ' + name + ' ', ' ')
      .replace(/^\s+|\s+$/g, '');
  }

  var titlebar = byId('titlebar');
  var closeButton = byId('close');
  var repairButton = byId('repair');
  var finishButton = byId('finish');
  var feedbackLink = byId('feedback');
  var againLink = byId('again');
  var running = false;
  var dragging = false;

  // Dragging the title band moves the window: every move while the button is held is one drag
  // step; the release ends the drag.
  titlebar.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || e.target === closeButton) return;
    dragging = true;
    NCHitTest(e.clientX, e.clientY);
    e.preventDefault();
  });
  document.addEventListener('mousemove', function (e) {
    if (dragging) NCHitTest(e.clientX, e.clientY);
  });
  document.addEventListener('mouseup', function () {
    if (!dragging) return;
    dragging = false;
    NCHitEnd();
  });

  closeButton.addEventListener('click', function () { CloseWnd(); });
  finishButton.addEventListener('click', function () { CloseWnd(); });
  feedbackLink.addEventListener('click', function (e) {
    e.preventDefault();
    FeedBack(FEEDBACK_PAGE);
  });

  function startRun() {
    if (running) return;
    running = true;
    repairButton.disabled = true;
    repairButton.textContent = '正在修复…';
    addClass(repairButton, 'busy');
    showProgress();
    addClass(byId('badge'), 'warning');
    byId('headline').textContent = '正在修复IE主页设置';
    byId('summary').innerHTML = '修复过程中请不要关闭本工具。';
    StatusFeed(1);
    startCheck();
  }
  repairButton.addEventListener('click', startRun);
  againLink.addEventListener('click', function (e) {
    e.preventDefault();
    addClass(againLink, 'hidden');
    addClass(finishButton, 'hidden');
    removeClass(repairButton, 'hidden');
    removeClass(byId('badge'), 'done');
    byId('badge-mark').textContent = 'e';
    removeClass(byId('bar'), 'done');
    removeClass(byId('percent'), 'done');
    startRun();
  });

  // A visible mark on whatever the keyboard has reached.
  var focusable = [closeButton, repairButton, finishButton, againLink, feedbackLink];
  for (var i = 0; i < focusable.length; i++) {
    focusable[i].addEventListener('focus', function () { addClass(this, 'focused'); });
    focusable[i].addEventListener('blur', function () { removeClass(this, 'focused'); });
  }

  function showProgress() {
    addClass(byId('info'), 'hidden');
    removeClass(byId('progress-area'), 'hidden');
  }

  // One progress record: {"progress_tip": text, "progress_value": 0..100}.
  window.RenderMain = function (record) {
    if (!record) return;
    var value = parseInt(record.progress_value, 10);
    if (isNaN(value)) value = 0;
    value = Math.max(0, Math.min(100, value));
    showProgress();
    byId('bar').style.width = (value * 4.2) + 'px';
    byId('percent').textContent = value + '%';
    if (typeof record.progress_tip === 'string') byId('tip').textContent = record.progress_tip;
  };

  // The feedback page could not be opened in a browser: its address takes the note's place, to
  // be copied by hand.
  window.ShowFeedbackAddress = function (address) {
    if (typeof address !== 'string') return;
    byId('note').textContent = address;
  };

  // The run has ended; the argument is always 0.
  window.NotifyFinish = function (code) {
    running = false;
    var badge = byId('badge');
    removeClass(badge, 'warning');
    addClass(badge, 'done');
    byId('badge-mark').textContent = '';
    addClass(byId('bar'), 'done');
    addClass(byId('percent'), 'done');
    byId('headline').textContent = '修复完成';
    byId('summary').innerHTML = '请重新打开IE浏览器，查看主页设置是否已恢复。';
    addClass(repairButton, 'hidden');
    repairButton.disabled = false;
    removeClass(finishButton, 'hidden');
    removeClass(againLink, 'hidden');
    finishButton.focus();
    StatusFeed(code === 0 ? 0 : 1);
  };
})();
