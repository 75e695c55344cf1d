import { mountPage } from "../../lib/page/mountPage";
import { PointOfSale } from "./PointOfSale";

mountPage(<PointOfSale />);
