import { ScreenPlaceholder } from "../../lib/frame/ScreenPlaceholder";
import { mountPage } from "../../lib/page/mountPage";

mountPage(<ScreenPlaceholder title="Choose Branch" layout="standard" />);
