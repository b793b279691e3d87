// The page as assistive technologies read it: roles, names and states from the markup, what is
// left out, when a new description is due, and activation through the page's click path.
#include <memory>
#include <sstream>
#include <string>

#include "view_fixture.h"

namespace {

// Names each role for Describe. "?" can only come from a value outside the listed enumerators, so
// an unexpected role shows up in a failing expectation.
const char* RoleName(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::Document:
            return "document";
        case AccessibleRole::Heading:
            return "heading";
        case AccessibleRole::Paragraph:
            return "paragraph";
        case AccessibleRole::Text:
            return "text";
        case AccessibleRole::Button:
            return "button";
        case AccessibleRole::Link:
            return "link";
        case AccessibleRole::ProgressBar:
            return "progressbar";
        case AccessibleRole::Image:
            return "image";
    }
    return "?";
}

// One line per node below the document: role, level, name, states and range.
std::string Describe(const AccessiblePage& page) {
    // Only the document's direct children are listed, in order. The level is printed only when it
    // is non-zero, giving "heading1" but "button". A progress bar adds value/min..max, such as "
    // 30/0..100".
    std::ostringstream out;
    for (const AccessibleNode& node : page.document.children) {
        out << RoleName(node.role);
        if (node.level != 0) out << node.level;
        out << " '" << node.name << "'";
        if (node.states & kAccessibleFocusable) out << " focusable";
        if (node.states & kAccessibleFocused) out << " focused";
        if (node.states & kAccessiblePressed) out << " pressed";
        if (node.states & kAccessibleDisabled) out << " disabled";
        if (node.role == AccessibleRole::ProgressBar)
            out << " " << node.value << "/" << node.minimum << ".." << node.maximum;
        out << "\n";
    }
    return out.str();
}

// Returns the first direct child whose name matches exactly, or null. The tests that dereference
// the result at once rely on the name being there.
const AccessibleNode* Find(const AccessiblePage& page, const std::string& name) {
    for (const AccessibleNode& node : page.document.children) {
        if (node.name == name) return &node;
    }
    return nullptr;
}

class AccessiblePageTest : public ViewTest {
  protected:
    // accessiblePage returns null when the page reads the same as before, as the change test
    // checks. last keeps the most recent non-null description.
    std::shared_ptr<const AccessiblePage> Read() {
        auto page = view->accessiblePage();
        if (page) last = page;
        return page;
    }
    std::shared_ptr<const AccessiblePage> last;
};

TEST_F(AccessiblePageTest, RolesNamesAndStatesComeFromTheMarkup) {
    OpenHtml(R"H(<html><head><title>Page title</title><style>p { margin: 0 }</style></head><body>
        <h1>Title</h1><h3 aria-label="Labelled">shown text</h3>
        <p>Para
           text</p>
        <div><span class="dot"></span>Direct text<span>inner</span></div>
        <button>OK</button><button aria-label="Close" title="Shut">&#215;</button>
        <button disabled>Off</button><button title="Tip"></button>
        <input type="submit" value="Send"><input type="text" value="typed">
        <a href="#x">Go</a><a>not a link</a>
        <div role="button" tabindex="0" aria-pressed="true">Custom</div>
        <div role="heading" aria-level="4">Role heading</div>
        <div role="progressbar" aria-valuenow="30" aria-label="Progress"></div>
        <progress value="0.5" max="2"></progress>
        <img alt="Logo"><img role="presentation" alt="ignored">
        <div style="display:none"><button>Hidden</button></div>
        <div aria-hidden="true">Unread</div><div hidden>Also unread</div>
        <ul role="none"><li>Item</li></ul>
        </body></html>)H");
    // The expected lines show what is left out: display:none, aria-hidden and hidden content, the
    // presentation image, the text input and the list with role none (its item's text remains).
    // aria-label wins over content and title ('Close', not the times sign or 'Shut'). title is
    // used only when there is no content ('Tip'). Whitespace collapses ('Para text'), and an <a>
    // without href reads as text. The document's name comes from <title>.
    auto page = Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->document.name, "Page title");
    EXPECT_EQ(Describe(*page),
              "heading1 'Title'\n"
              "heading3 'Labelled'\n"
              "paragraph 'Para text'\n"
              "text 'Direct text'\n"
              "text 'inner'\n"
              "button 'OK' focusable\n"
              "button 'Close' focusable\n"
              "button 'Off' disabled\n"
              "button 'Tip' focusable\n"
              "button 'Send' focusable\n"
              "link 'Go' focusable\n"
              "text 'not a link'\n"
              "button 'Custom' focusable pressed\n"
              "heading4 'Role heading'\n"
              "progressbar 'Progress' 30/0..100\n"
              "progressbar '' 0.5/0..2\n"
              "image 'Logo'\n"
              "text 'Item'\n");
}

// Bounds are the window's pixels: on a scaled screen the page's CSS box is multiplied out.
TEST_F(AccessiblePageTest, BoundsAreTheElementsBoxInTheWindowsPixels) {
    struct Case {
        double scale;
        RECT button;
    };
    // At scale 1.5 the CSS box 250..330 by 10..40 becomes 375..495 by 15..60. The document stays
    // 400 by 200 at both scales, so its bounds are the window's pixels and are not multiplied.
    const Case cases[] = {{1.0, {250, 10, 330, 40}}, {1.5, {375, 15, 495, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        view->setDeviceScale(c.scale);
        OpenHtml(R"H(<body style="margin:0"><button style="position:absolute; left:250px;
            top:10px; width:80px; height:30px; border:0; padding:0">OK</button></body>)H");
        auto page = Read();
        ASSERT_TRUE(page);
        const AccessibleNode* button = Find(*page, "OK");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->bounds.left, c.button.left);
        EXPECT_EQ(button->bounds.top, c.button.top);
        EXPECT_EQ(button->bounds.right, c.button.right);
        EXPECT_EQ(button->bounds.bottom, c.button.bottom);
        EXPECT_EQ(page->document.bounds.right, 400);
        EXPECT_EQ(page->document.bounds.bottom, 200);
    }
}

TEST_F(AccessiblePageTest, ANewDescriptionComesOnlyWhenThePageReadsDifferently) {
    OpenHtml(R"H(<body><div id="shown" style="display:none" role="progressbar"
        aria-valuenow="0"></div><span id="text">before</span></body>)H");
    // The first read gives a description. A second read with no change in between gives null.
    ASSERT_TRUE(Read());
    EXPECT_FALSE(Read()) << "nothing changed";
    // A colour change alters the drawing but no role, name or state, so no new description is due.
    Eval(L"document.getElementById('text').style.color = 'red'; ''");
    view->tick();
    EXPECT_FALSE(Read()) << "a change that reads the same";
    // Showing the progress bar and changing the text both change how the page reads. The bar takes
    // the default range 0..100 with its new value 80.
    Eval(
        L"var s = document.getElementById('shown'); s.style.display = 'block';"
        L"s.setAttribute('aria-valuenow', '80'); document.getElementById('text').textContent = "
        L"'after'; ''");
    view->tick();
    auto page = Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(Describe(*page), "progressbar '' 80/0..100\ntext 'after'\n");
}

TEST_F(AccessiblePageTest, FocusIsTheFocusedElementWhileTheViewHasTheFocus) {
    OpenHtml(R"H(<body><button id="a">A</button><button id="b">B</button></body>)H");
    // The script moves the focus to B while the view itself is unfocused, so B must not be
    // reported as focused yet.
    Eval(L"document.getElementById('b').focus(); ''");
    auto page = Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(Find(*page, "B")->states & kAccessibleFocused, 0u) << "the view is not focused";
    // Once the view has the focus, B is the only focused node; after unfocus() no node is.
    view->focus();
    page = Read();
    ASSERT_TRUE(page);
    EXPECT_NE(Find(*page, "B")->states & kAccessibleFocused, 0u);
    EXPECT_EQ(Find(*page, "A")->states & kAccessibleFocused, 0u);
    view->unfocus();
    page = Read();
    ASSERT_TRUE(page);
    EXPECT_EQ(Find(*page, "B")->states & kAccessibleFocused, 0u);
}

TEST_F(AccessiblePageTest, ActivationClicksThroughThePageAndMovesTheFocus) {
    OpenHtml(R"H(<body><button id="go">Go</button><button id="off" disabled>Off</button>
        <div role="button" id="custom" aria-disabled="true">Custom</div>
        <script>var log = [];
        ['go', 'off', 'custom'].forEach(function (id) {
          var e = document.getElementById(id);
          e.addEventListener('click', function () { log.push('click:' + id); });
          e.addEventListener('focus', function () { log.push('focus:' + id); });
        });</script></body>)H");
    auto page = Read();
    ASSERT_TRUE(page);
    const uint64_t go = Find(*page, "Go")->id;
    // Activation focuses the element first and then clicks it, as the log order and
    // document.activeElement show.
    EXPECT_TRUE(view->activateElement(go));
    EXPECT_EQ(Eval(L"log.join(' ')"), L"focus:go click:go");
    EXPECT_EQ(Eval(L"document.activeElement.id"), L"go");

    Eval(L"log = []; ''");
    // A disabled button, an aria-disabled custom button, id 0 and the id of a removed element all
    // return false and fire no handler, so the log stays empty.
    EXPECT_FALSE(view->activateElement(Find(*page, "Off")->id));
    EXPECT_FALSE(view->activateElement(Find(*page, "Custom")->id));
    EXPECT_FALSE(view->activateElement(0));
    Eval(L"document.body.removeChild(document.getElementById('go')); ''");
    EXPECT_FALSE(view->activateElement(go)) << "an element no longer in the page";
    EXPECT_EQ(Eval(L"log.join(' ')"), L"");
}

}  // namespace
