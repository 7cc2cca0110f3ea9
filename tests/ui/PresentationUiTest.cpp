// Presentation states in the application: listed in the browser under the series they reference,
// opened from there with the state applied, offered in the series window's "Presentation States"
// sub-menu for the image they reference, and Reset back to the image's own display.
#include "media/PresentationState.h"
#include "media/SeriesEntry.h"
#include "res/CmdUI.h"
#include "res/Resource.h"
#include "tests/support/TestData.h"
#include "tests/ui/UiFixture.h"
#include "tools/fixture/ObjectFixtures.h"
#include "tools/fixture/PresentationFixtures.h"
#include "ui/ChildFrame.h"
#include "ui/DICOMDIRBrowser.h"
#include "ui/MainFrame.h"
#include "ui/SeriesViewWidget.h"
#include "ui/TavolinApp.h"
#include "view/PresentationDisplay.h"
#include "view/SeriesView.h"
#include "view/ViewData.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QPushButton>
#include <QTreeWidget>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;

namespace {

const char* const kStudy = "1.2.826.0.1.3680043.9.7777.1";
const char* const kCtClass = "1.2.840.10008.5.1.4.1.1.2";

std::string InstanceUID(int n)
{
    return std::string(kStudy) + ".1.100." + std::to_string(n);
}

// A folder (scanned: no DICOMDIR) with a CT series of three images, a state for its second image, and a
// state whose image is not on the media.
struct CPresentationMedia {
    CPresentationMedia()
    {
        for (int n = 1; n <= 3; ++n) {
            CImageSpec ct = ObjectIdentity(kCtClass, std::string(kStudy) + ".1", n, "CT");
            ct.sopInstanceUID = InstanceUID(n);
            ct.rows = ct.columns = 16;
            EXPECT_TRUE(SaveImage((dir.path() / ("CT" + std::to_string(n))).string(), ct));
        }
        CPresentationSpec state;
        state.identity =
            ObjectIdentity(kGrayscalePresentationStateClass, std::string(kStudy) + ".9", 1, "PR");
        state.identity.sopInstanceUID = std::string(kStudy) + ".9.1";
        state.identity.rows = state.identity.columns = 16;
        state.label = "KEY";
        state.description = "Lesion";
        state.references = {{std::string(kStudy) + ".1", kCtClass, InstanceUID(2), ""}};
        state.shutterShape = "RECTANGULAR";
        state.rect[0] = 2, state.rect[1] = 15, state.rect[2] = 2, state.rect[3] = 15;
        state.rotation = 90;
        EXPECT_TRUE(WritePresentationState((dir.path() / "PR1").string(), state));
        CPresentationSpec lost = state;
        lost.identity.sopInstanceUID = std::string(kStudy) + ".9.2";
        lost.identity.instanceNumber = 2;
        lost.label = "LOST";
        lost.references = {{std::string(kStudy) + ".7", kCtClass, std::string(kStudy) + ".7.1", ""}};
        EXPECT_TRUE(WritePresentationState((dir.path() / "PR2").string(), lost));
    }
    CTempDir dir;
};

CSeriesEntry* SeriesWithUID(CTavolinApp& app, const std::string& uid)
{
    for (const auto& patient : app.Media().m_patients)
        for (const auto& study : patient->m_studies)
            for (const auto& series : study->m_series)
                if (series->m_strSeriesInstanceUID == uid)
                    return series.get();
    return nullptr;
}

} // namespace

TEST(PresentationUi, BrowserListsStatesUnderTheirSeriesAndTheSubMenuAppliesAndResets)
{
    CPresentationMedia media;
    CTavolinApp app;
    ASSERT_TRUE(app.InitInstance(media.dir.path().string(), false));
    CSeriesEntry* ct = SeriesWithUID(app, std::string(kStudy) + ".1");
    ASSERT_NE(ct, nullptr);
    ASSERT_EQ(ct->m_presentations.size(), 1u);
    {
        CDICOMDIRBrowser browser(app.Media(), app.MainFrame());
        QTreeWidgetItem* state = FindItem(browser.Tree(), "Presentation: KEY, Lesion");
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->parent(), nullptr);
        EXPECT_TRUE(state->parent()->text(0).startsWith("CT")) << state->parent()->text(0).toStdString();
        QTreeWidgetItem* lost = FindItem(browser.Tree(), "Presentation: LOST");
        ASSERT_NE(lost, nullptr);
        EXPECT_TRUE(lost->text(0).contains("none of the images it references is on the media"));
        browser.Tree()->setCurrentItem(lost);
        EXPECT_FALSE(browser.ViewButton()->isEnabled());
        browser.Tree()->setCurrentItem(state);
        EXPECT_TRUE(browser.ViewButton()->isEnabled());
        ASSERT_TRUE(browser.m_pSelection && browser.m_pSelection->Presentation());
        EXPECT_EQ(browser.m_pSelection->pStateSeries, ct);
    }
    // Opened from the browser: the series at the referenced image, turned by the state.
    app.ViewPresentation(ct, ct->m_presentations[0].get());
    CChildFrame* child = app.MainFrame()->ActiveChild();
    ASSERT_NE(child, nullptr);
    CSeriesView& view = child->GetPane(0)->View();
    ASSERT_NE(view.GetCurrentViewData(), nullptr);
    EXPECT_EQ(view.GetCurrentViewData()->GetImageEntry()->m_strSOPInstanceUID, InstanceUID(2));
    ASSERT_NE(view.GetCurrentViewData()->GetPresentation(), nullptr);
    EXPECT_FALSE(view.GetCurrentViewData()->GetPresentation()->shutterRuns.empty());

    // The sub-menu lists it, checked, and Reset; Reset gives the image back.
    CCmdUI ui(ID_PRESENTATION_FIRST);
    ui.m_bSubMenu = true;
    ASSERT_TRUE(app.MainFrame()->RouteUpdate(ID_PRESENTATION_FIRST, &ui));
    ASSERT_EQ(ui.m_items.size(), 2u);
    EXPECT_EQ(ui.m_items[0].strText, "Presentation: KEY, Lesion");
    EXPECT_TRUE(ui.m_items[0].bChecked);
    EXPECT_EQ(ui.m_items[1].nID, ID_PRESENTATION_RESET);
    EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_PRESENTATION_RESET));
    EXPECT_EQ(view.GetCurrentViewData()->GetPresentation(), nullptr);
    EXPECT_FALSE(view.GetCurrentViewData()->IsTurned());
    EXPECT_TRUE(app.MainFrame()->RouteCommand(ID_PRESENTATION_FIRST));
    EXPECT_NE(view.GetCurrentViewData()->GetPresentation(), nullptr);
    EXPECT_TRUE(view.GetCurrentViewData()->IsTurned());

    // The first image is referenced by no state: nothing to choose.
    view.ShowImage(0);
    CCmdUI none(ID_PRESENTATION_FIRST);
    none.m_bSubMenu = true;
    app.MainFrame()->RouteUpdate(ID_PRESENTATION_FIRST, &none);
    EXPECT_TRUE(none.m_items.empty());
}

// A state shows what it carries, its overlay planes and graphics, even where the user's kept switches hide
// them in other windows; those kept switches stay as the user left them.
TEST(PresentationUi, AStateShowsItsLayersWhateverTheKeptSwitchesSay)
{
    CPresentationMedia media;
    CTempDir settings;
    std::ofstream(settings.path() / "tavolin.conf")
        << "[series]\noverlayPlanes=false\nobjectsVisible=false\n";
    CTavolinApp app;
    app.UseSettings(QString::fromStdString((settings.path() / "tavolin.conf").string()));
    ASSERT_TRUE(app.InitInstance(media.dir.path().string(), false));
    CSeriesEntry* ct = SeriesWithUID(app, std::string(kStudy) + ".1");
    ASSERT_NE(ct, nullptr);
    ASSERT_EQ(ct->m_presentations.size(), 1u);

    CSeriesView& plain = app.ViewSeries(ct, false, false)->GetPane(0)->View();
    EXPECT_EQ(plain.AreOverlayPlanesShown(), 0);
    EXPECT_EQ(plain.AreObjectsVisible(), 0);
    app.ViewPresentation(ct, ct->m_presentations[0].get());
    CSeriesView& view = app.MainFrame()->ActiveChild()->GetPane(0)->View();
    ASSERT_NE(&view, &plain);
    ASSERT_NE(view.GetCurrentViewData()->GetPresentation(), nullptr);
    EXPECT_EQ(view.AreOverlayPlanesShown(), 1);
    EXPECT_EQ(view.AreObjectsVisible(), 1);
    EXPECT_EQ(app.Settings().view.bOverlayPlanes, 0);
    EXPECT_EQ(app.Settings().view.bObjectsVisible, 0);
    EXPECT_EQ(app.ViewSeries(ct, false, false)->GetPane(0)->View().AreObjectsVisible(), 0);
    app.ExitInstance();
}
