// The page's side of the tool: its buttons call the native functions, and the native side calls
// RenderMain with each progress record and NotifyFinish at the end of a run or an undo. A record
// with a "failure" member says why something did not take effect; before any run it is a notice
// (the tool lacks the rights it needs). ES5 only.
(function () {
  'use strict';

  var FEEDBACK_PAGE = 1;
  // NotifyFinish's argument.
  var REPAIRED = 0, REPAIR_FAILED = 1, UNDONE = 2, UNDO_FAILED = 3;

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
  var undoLink = byId('undo');
  var running = false;
  var lastRecord = null;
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
    clearOutcome();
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

  // Back to the look of a run under way, whatever the last one ended in.
  function clearOutcome() {
    addClass(againLink, 'hidden');
    addClass(undoLink, 'hidden');
    addClass(finishButton, 'hidden');
    removeClass(repairButton, 'hidden');
    var marked = [byId('badge'), byId('bar'), byId('percent'), byId('summary')];
    for (var i = 0; i < marked.length; i++) {
      removeClass(marked[i], 'done');
      removeClass(marked[i], 'failed');
      removeClass(marked[i], 'warning');
    }
    byId('badge-mark').textContent = 'e';
  }
  againLink.addEventListener('click', function (e) {
    e.preventDefault();
    startRun();
  });
  undoLink.addEventListener('click', function (e) {
    e.preventDefault();
    if (running) return;
    running = true;
    clearOutcome();
    addClass(repairButton, 'busy');
    repairButton.disabled = true;
    repairButton.textContent = '正在撤销…';
    addClass(byId('badge'), 'warning');
    byId('headline').textContent = '正在撤销修复';
    byId('summary').textContent = '正在把hosts文件恢复为修复前的内容。';
    undoRepair();
  });

  // A visible mark on whatever the keyboard has reached.
  var focusable = [closeButton, repairButton, finishButton, againLink, undoLink, feedbackLink];
  for (var i = 0; i < focusable.length; i++) {
    focusable[i].addEventListener('focus', function () { addClass(this, 'focused'); });
    focusable[i].addEventListener('blur', function () { removeClass(this, 'focused'); });
  }

  function showProgress() {
    addClass(byId('info'), 'hidden');
    removeClass(byId('progress-area'), 'hidden');
  }

  // Before any run, a record with a failure is a notice: the repair cannot work as things are.
  function showNotice(text) {
    var summary = byId('summary');
    summary.textContent = text;
    addClass(summary, 'warning');
    byId('note').textContent = '修复需要管理员权限';
  }

  // One progress record: {"failure": code (optional), "progress_tip": text,
  // "progress_value": 0..100}.
  window.RenderMain = function (record) {
    if (!record) return;
    if (!running && typeof record.failure === 'string') {
      if (typeof record.progress_tip === 'string') showNotice(record.progress_tip);
      return;
    }
    lastRecord = record;
    var value = parseInt(record.progress_value, 10);
    if (isNaN(value)) value = 0;
    value = Math.max(0, Math.min(100, value));
    showProgress();
    byId('bar').style.width = (value * 4.2) + 'px';
    byId('track').setAttribute('aria-valuenow', String(value));
    byId('percent').textContent = value + '%';
    if (typeof record.progress_tip === 'string') byId('tip').textContent = record.progress_tip;
  };

  // The feedback page could not be opened in a browser: its address takes the note's place, to
  // be copied by hand.
  window.ShowFeedbackAddress = function (address) {
    if (typeof address !== 'string') return;
    byId('note').textContent = address;
  };

  // The reason the last record gave, when it gave one.
  function reason(fallback) {
    if (lastRecord && typeof lastRecord.progress_tip === 'string') return lastRecord.progress_tip;
    return fallback;
  }

  function endState(look, mark, headline, summary) {
    var marked = [byId('badge'), byId('bar'), byId('percent')];
    removeClass(marked[0], 'warning');
    for (var i = 0; i < marked.length; i++) addClass(marked[i], look);
    byId('badge-mark').textContent = mark;
    byId('headline').textContent = headline;
    byId('summary').textContent = summary;
    if (look === 'failed') {
      addClass(byId('summary'), 'failed');
      byId('tip').textContent = '';  // the reason is in the summary
    }
  }

  function showButton(button, text) {
    repairButton.disabled = false;
    removeClass(repairButton, 'busy');
    repairButton.textContent = '立即修复';
    addClass(repairButton, 'hidden');
    addClass(finishButton, 'hidden');
    if (text) button.textContent = text;
    removeClass(button, 'hidden');
    button.focus();
  }

  // The run or the undo has ended; `code` says how (see above).
  window.NotifyFinish = function (code) {
    running = false;
    if (code === REPAIR_FAILED) {
      endState('failed', '!', '修复失败', reason('hosts文件未能修改。'));
      showButton(repairButton, '重试');
    } else if (code === UNDONE) {
      endState('done', '', '已撤销修复', 'hosts文件已恢复为修复前的内容，需要时可以再次修复。');
      showButton(finishButton);
      removeClass(againLink, 'hidden');
    } else if (code === UNDO_FAILED) {
      endState('failed', '!', '无法撤销修复', reason('hosts文件未能恢复。'));
      showButton(finishButton);
      removeClass(againLink, 'hidden');
    } else {
      endState('done', '', '修复完成', '请重新打开IE浏览器，查看主页设置是否已恢复。');
      showButton(finishButton);
      removeClass(againLink, 'hidden');
      removeClass(undoLink, 'hidden');
    }
    lastRecord = null;
    StatusFeed(code === REPAIRED ? 0 : 1);
  };
})();
