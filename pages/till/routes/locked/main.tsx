import { mountPage } from "../../lib/page/mountPage";
import { LockedPlaceholder } from "./LockedPlaceholder";

mountPage(<LockedPlaceholder />);
